#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/command_args.h"
#include "cli/command_handler.h"
#include "cli/command_reference.h"
#include "cli/command_word.h"

namespace {

constexpr size_t kWordSize = 64;

// The left column of an entry line: the words as typed, then the arguments.
std::string typedForm(const ReferenceEntry& entry) {
    std::string text = entry.command;
    if (entry.subWord[0]) text = text + " " + entry.subWord;
    if (entry.arguments[0]) text = text + " " + entry.arguments;
    return text;
}

// The command words of a family in the order of their first line.
std::string commandWordsOf(const CommandFamily& family) {
    std::string words;
    for (size_t i = 0; i < family.entries.size(); ++i) {
        const char* command = family.entries[i].command;
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j) {
            seen = std::string(family.entries[j].command) == command;
        }
        if (seen) continue;
        if (!words.empty()) words += ", ";
        words += command;
    }
    return words;
}

// One line per family: its name, the words that print its own short help
// ("-" when it has none), what it is for and its command words.
void printFamilyList() {
    std::printf("command families; \"help <family>\" lists every word of one:\n");
    std::printf("  %-8s %-13s %s\n", "family", "own help", "what for (command words)");
    for (const CommandFamily& family : commandFamilies()) {
        const std::string ownHelp = ownHelpLine(family);
        std::printf("  %-8s %-13s %s (%s)\n", family.name, ownHelp.empty() ? "-" : ownHelp.c_str(),
                    family.summary, commandWordsOf(family).c_str());
    }
    std::printf("\"end\" ends the console or the current script.\n");
}

// The family's summary, then one line per entry with the typed forms in one
// column, then the note.
void printFamily(const CommandFamily& family) {
    size_t width = 0;
    for (const ReferenceEntry& entry : family.entries) {
        width = std::max(width, typedForm(entry).size());
    }
    std::printf("%s: %s\n", family.name, family.summary);
    for (const ReferenceEntry& entry : family.entries) {
        std::printf("  %-*s  %s\n", static_cast<int>(width), typedForm(entry).c_str(),
                    entry.meaning);
    }
    if (family.note) std::printf("%s\n", family.note);
}

// "help" lists the command families, "help <word>" every word of the family
// named by the word or holding the command of that word.
class HelpCommand : public CommandHandler {
  public:
    bool match(const char* word) override { return commandWord(word) == commandWord("help"); }
    // The reference is data in the program: no device is needed to read it.
    bool needsLink() const override { return false; }

    CommandOutcome run(const char*, CommandArgs& args, CommandContext&) override {
        char word[kWordSize];
        if (!args.getWord(word, sizeof word, false) || word[0] == 0) {
            printFamilyList();
            return CommandOutcome::Done;
        }
        const std::optional<CommandFamily> family = findCommandFamily(word);
        if (!family) {
            return commandNotUnderstood(std::string("no help for '") + word + "' (try 'help')");
        }
        printFamily(*family);
        return CommandOutcome::Done;
    }
};

HelpCommand helpCommand;

}  // namespace
