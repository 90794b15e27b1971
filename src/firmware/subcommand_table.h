#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/command_outcome.h"
#include "cli/command_word.h"
#include "protocol/session.h"

// One sub-word of the boot or buffer family and what it runs.
struct Subcommand {
    uint32_t word;
    CommandOutcome (*run)(CommandContext&, CommandArgs&);
};

// Runs the sub-command the word names in the family's table; a word the table
// lacks is not understood and named with the family's help word.
inline CommandOutcome runSubcommand(std::span<const Subcommand> table, const char* family,
                                    const char* word, CommandArgs& args, CommandContext& context) {
    const uint32_t key = commandWord(word);
    for (const Subcommand& s : table) {
        if (s.word == key) return s.run(context, args);
    }
    return commandNotUnderstood(std::string("unknown command '") + family + " " + word +
                                "' (try 'help " + family + "')");
}

// The table's words, for the command reference.
inline std::vector<uint32_t> subcommandWords(std::span<const Subcommand> table) {
    std::vector<uint32_t> words;
    for (const Subcommand& s : table) words.push_back(s.word);
    return words;
}
