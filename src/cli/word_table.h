#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "cli/command_outcome.h"
#include "cli/command_word.h"

class CommandArgs;
struct CommandContext;

// One word of a command's table (a command word, or a sub-word after one):
// the word as a user types it, what it runs with the rest of the line, and
// its line of help: what follows it and what it does.  Every handler's words
// are tables of these; dispatch, `help`, Tab completion and the man page's
// check all read the same tables.  The word is compared as commandWord packs
// it, by its first four characters, so a longer word the user types finds it.
struct WordEntry {
    using Run = CommandOutcome (*)(CommandContext& context, CommandArgs& args);

    const char* spelled;
    // Null for a word the command reads itself (a view letter of stat).
    Run run;
    const char* arguments;  // "" when nothing follows
    // One line, no line end; null for a word that only leads to its
    // sub-words (inv) and has no line of its own in the help.
    const char* meaning;
    uint32_t word;

    constexpr WordEntry(const char* spelled, Run run, const char* arguments = "",
                        const char* meaning = nullptr)
        : spelled(spelled),
          run(run),
          arguments(arguments),
          meaning(meaning),
          word(commandWord(spelled)) {}
};

// The entry of `word` in the table, or null.
const WordEntry* findWord(std::span<const WordEntry> table, const char* word);

// The table's words, packed, in order.
std::vector<uint32_t> tableWords(std::span<const WordEntry> table);

// Where `help` lists a table of a handler: in which family, at which place
// among the family's listings, and as the sub-words of which command (""
// when the words are command words themselves).
struct TableListing {
    const char* family;
    int place;
    const char* command;
    std::span<const WordEntry> words;
};
