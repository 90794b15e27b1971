#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "cli/command_outcome.h"

class CommandArgs;
struct CommandContext;

// One word of a command's table (a command word, or a sub-word after one)
// and what it runs with the rest of the line.  The word is packed as
// commandWord packs it: the first four characters, so a longer word the
// user types finds it too.  Every handler's words are a table of these.
struct WordEntry {
    uint32_t word;
    CommandOutcome (*run)(CommandContext& context, CommandArgs& args);
};

// The entry of `word` in the table, or null.
const WordEntry* findWord(std::span<const WordEntry> table, const char* word);

// The table's words, in order (the command reference is tested against them).
std::vector<uint32_t> tableWords(std::span<const WordEntry> table);
