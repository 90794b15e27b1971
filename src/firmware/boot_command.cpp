#include "firmware/boot_command.h"

#include <cstdio>
#include <string>

#include "cli/command_args.h"
#include "cli/command_word.h"
#include "firmware/boot_subcommands.h"

BootCommand bootCommand;

namespace {

enum class Family { None, Boot, Buffer };

// Read by the handler's own run: the family word alone repeats the last
// sub-command word, which boot and buffer keep between them.
constexpr WordEntry kBootWords[] = {
    {"boot", nullptr, "", "the last sub-command word of boot or buffer again"},
};
constexpr WordEntry kBufferWords[] = {
    {"buffer", nullptr, "", "the last sub-command word of boot or buffer again"},
    {"bufr", nullptr, "", "the same as buffer"},
    {"bffr", nullptr, "", "the same as buffer"},
};

const TableListing kBootListings[] = {
    {"boot", 1, "", kBootWords},
    {"boot", 2, "boot", bootSubcommandWords()},
    {"buffer", 1, "", kBufferWords},
    {"buffer", 2, "buffer", bufferSubcommandWords()},
};

Family familyOf(const char* word) {
    if (findWord(kBootWords, word)) return Family::Boot;
    if (findWord(kBufferWords, word)) return Family::Buffer;
    return Family::None;
}

}  // namespace

std::span<const TableListing> BootCommand::listings() const {
    return kBootListings;
}

bool BootCommand::match(const char* word) {
    return familyOf(word) != Family::None;
}

CommandOutcome BootCommand::run(const char* word, CommandArgs& args, CommandContext& context) {
    const Family family = familyOf(word);
    if (family == Family::None) return CommandOutcome::NotUnderstood;
    // A line of the family word alone repeats the last sub-command.
    std::string& subcommand = context.session.keptWords["boot"];
    char next[kSubcommandSize];
    if (args.getWord(next, sizeof next, false) && next[0] != 0) subcommand = next;
    if (subcommand.empty()) {
        return commandNotUnderstood(std::string(word) + " needs a sub-command (try 'help " + word +
                                    "')");
    }
    if (family == Family::Boot) return runBootSubcommand(subcommand.c_str(), args, context);
    return runBufferSubcommand(subcommand.c_str(), args, context);
}
