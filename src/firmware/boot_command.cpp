#include "firmware/boot_command.h"

#include <cstdio>
#include <string>

#include "cli/command_args.h"
#include "cli/command_word.h"
#include "firmware/boot_subcommands.h"

BootCommand bootCommand;

namespace {

enum class Family { None, Boot, Buffer };

Family familyOf(const char* word) {
    switch (commandWord(word)) {
        case commandWord("boot"):
            return Family::Boot;
        case commandWord("buff"):
        case commandWord("bufr"):
        case commandWord("bffr"):
            return Family::Buffer;
        default:
            return Family::None;
    }
}

}  // namespace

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
