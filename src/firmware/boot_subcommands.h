#pragma once
#include <cstdint>
#include <vector>

#include "cli/command_args.h"

// The sub-commands of "boot" and "buffer".  A word that is not one of them does
// nothing and prints nothing.
void runBootSubcommand(const char* word, CommandArgs& args);
void runBufferSubcommand(const char* word, CommandArgs& args);

// The next number, or `fallback` when none follows.
inline int32_t intArgument(CommandArgs& args, int32_t fallback) {
    int32_t value = fallback;
    if (!args.getInt(value)) value = fallback;
    return value;
}

// The sub-words "boot" and "buffer" take, each packed as commandWord packs it
// (the help reference is tested against them).
std::vector<uint32_t> bootSubWords();
std::vector<uint32_t> bufferSubWords();
