#pragma once

#include <cstdint>
#include <span>

#include "cli/command_args.h"
#include "cli/command_outcome.h"
#include "cli/word_table.h"
#include "protocol/session.h"
#include "protocol/target.h"

// The sub-commands of "boot" and "buffer" and how they went.  A word that is
// not one of them is not understood.
CommandOutcome runBootSubcommand(const char* word, CommandArgs& args, CommandContext& context);
CommandOutcome runBufferSubcommand(const char* word, CommandArgs& args, CommandContext& context);

// The next number, or `fallback` when none follows.
inline int32_t intArgument(CommandArgs& args, int32_t fallback) {
    int32_t value = fallback;
    if (!args.getInt(value)) value = fallback;
    return value;
}

// The tables of the sub-words "boot" and "buffer" take, as `help` lists them.
std::span<const WordEntry> bootSubcommandWords();
std::span<const WordEntry> bufferSubcommandWords();
