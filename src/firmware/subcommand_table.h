#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/command_outcome.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "protocol/session.h"

// Runs the sub-command the word names in the family's table; a word the table
// lacks is not understood and named with the family's help word.
inline CommandOutcome runSubcommand(std::span<const WordEntry> table, const char* family,
                                    const char* word, CommandArgs& args, CommandContext& context) {
    if (const WordEntry* entry = findWord(table, word)) return entry->run(context, args);
    return commandNotUnderstood(std::string("unknown command '") + family + " " + word +
                                "' (try 'help " + family + "')");
}
