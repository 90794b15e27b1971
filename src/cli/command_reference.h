#pragma once

#include <optional>
#include <string>
#include <vector>

// One line of the command reference: a command word, alone or with one of its
// sub-words, what follows it, and what it does.  Words are written as a user
// types them; the handlers compare them by their first four characters.  The
// lines are the handlers' word tables (cli/word_table.h) as `help` shows them.
struct ReferenceEntry {
    const char* command;    // the command word ("inv", "enable")
    const char* subWord;    // "" when the line is about the command alone
    const char* arguments;  // "" when nothing follows
    const char* meaning;    // one line, no line end
};

// The words of one command family, as "help <name>" lists them.  Each of its
// sub-words and each of its command words has a line of its own, an alias too.
struct CommandFamily {
    const char* name;     // the word after "help"
    const char* summary;  // what the family is for, a few words
    std::vector<ReferenceEntry> entries;
    const char* note;  // one line after the entries, or nullptr
};

// Every command family, in the order the help lists them, with the words of
// the handlers registered in this program.
std::vector<CommandFamily> commandFamilies();

// The family whose name is word, or else the family holding a command of that
// word; both compared as command words are (first four characters).  Nothing
// for any other word.
std::optional<CommandFamily> findCommandFamily(const char* word);

// The line that prints the family's own short help ("inv help"): its first
// entry whose sub-word is "help".  Empty when the family has none.
std::string ownHelpLine(const CommandFamily& family);
