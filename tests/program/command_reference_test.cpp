#include "cli/command_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "anemometer/anemometer_command.h"
#include "cli/command_interpreter.h"
#include "cli/command_word.h"
#include "firmware/boot_subcommands.h"
#include "monitor/inverter_control_handler.h"
#include "monitor/status_views.h"
#include "setpoints/setpoint_command.h"
#include "site/radio_command.h"
#include "site/settings_command.h"

namespace {

// The characters a packed word holds, for the failure messages.
std::string unpacked(uint32_t word) {
    std::string text;
    for (; word != 0; word >>= 8) text.insert(text.begin(), static_cast<char>(word & 0xFF));
    return text;
}

std::string listed(const std::set<uint32_t>& words) {
    std::string text;
    for (uint32_t w : words) text += " '" + unpacked(w) + "'";
    return text;
}

// The packed sub-words the reference lists under the command.
std::set<uint32_t> referenceSubWords(const char* command) {
    std::set<uint32_t> words;
    for (const CommandFamily& family : commandFamilies()) {
        for (const ReferenceEntry& entry : family.entries) {
            if (entry.subWord[0] && commandWord(entry.command) == commandWord(command)) {
                words.insert(commandWord(entry.subWord));
            }
        }
    }
    return words;
}

std::set<uint32_t> referenceCommands() {
    std::set<uint32_t> words;
    for (const CommandFamily& family : commandFamilies()) {
        for (const ReferenceEntry& entry : family.entries) words.insert(commandWord(entry.command));
    }
    return words;
}

// What "help <family>" lists against what the handlers' own tables take: a
// word taken and not listed, or listed and not taken, fails here.
TEST(CommandReference, EachCommandListsExactlyTheSubWordsItsHandlerTakes) {
    const struct {
        const char* command;
        std::vector<uint32_t> taken;
    } handlers[] = {
        {"stat", statusViewLetters()}, {"inv", inverterSubWords()},  {"sp", setpointSubWords()},
        {"boot", bootSubWords()},      {"buffer", bufferSubWords()}, {"anem", anemometerSubWords()},
        {"zb", radioSubWords()},       {"set", settingsSubWords()},
    };
    std::set<uint32_t> checked;
    for (const auto& h : handlers) {
        checked.insert(commandWord(h.command));
        const std::set<uint32_t> taken(h.taken.begin(), h.taken.end());
        const std::set<uint32_t> listedWords = referenceSubWords(h.command);
        std::set<uint32_t> missing, extra;
        for (uint32_t w : taken) {
            if (!listedWords.count(w)) missing.insert(w);
        }
        for (uint32_t w : listedWords) {
            if (!taken.count(w)) extra.insert(w);
        }
        EXPECT_TRUE(missing.empty()) << h.command << " takes, help lists not:" << listed(missing);
        EXPECT_TRUE(extra.empty()) << h.command << " takes not, help lists:" << listed(extra);
    }
    // A command given sub-words in the reference must be checked above too.
    for (const CommandFamily& family : commandFamilies()) {
        for (const ReferenceEntry& entry : family.entries) {
            if (entry.subWord[0]) {
                EXPECT_TRUE(checked.count(commandWord(entry.command)))
                    << entry.command << " " << entry.subWord << " is not held against a handler";
            }
        }
    }
}

// Every command word of up to four lower-case letters (longer words are taken
// by their first four) is tried against the program's handlers: each word one
// of them takes is listed, and each listed command is taken.
TEST(CommandReference, ListsEveryCommandWordTheProgramTakes) {
    CommandInterpreter interpreter;
    const std::set<uint32_t> commands = referenceCommands();
    std::set<uint32_t> unlisted;
    char word[5] = {0};
    for (int length = 1; length <= 4; ++length) {
        word[length] = 0;
        std::vector<int> letter(static_cast<size_t>(length), 0);
        while (true) {
            for (int i = 0; i < length; ++i) word[i] = static_cast<char>('a' + letter[i]);
            if (interpreter.findHandler(word) && !commands.count(commandWord(word)) &&
                std::strcmp(word, "help") != 0) {
                unlisted.insert(commandWord(word));
            }
            int i = length - 1;
            while (i >= 0 && ++letter[i] == 26) letter[i--] = 0;
            if (i < 0) break;
        }
    }
    EXPECT_TRUE(unlisted.empty()) << "taken, not in the help:" << listed(unlisted);
    for (uint32_t command : commands) {
        EXPECT_NE(interpreter.findHandler(unpacked(command).c_str()), nullptr) << unpacked(command);
    }
}

// One line per word: no word twice in a family, no meaning that is empty or
// would break its line.
TEST(CommandReference, EachWordHasOneLineOfItsOwn) {
    for (const CommandFamily& family : commandFamilies()) {
        EXPECT_EQ(findCommandFamily(family.name), &family) << family.name;
        std::set<std::pair<uint32_t, uint32_t>> seen;
        for (const ReferenceEntry& entry : family.entries) {
            const std::string label = std::string(entry.command) + " " + entry.subWord;
            EXPECT_TRUE(
                seen.insert({commandWord(entry.command), commandWord(entry.subWord)}).second)
                << label << " twice in " << family.name;
            EXPECT_NE(entry.meaning[0], 0) << label;
            EXPECT_EQ(std::strchr(entry.meaning, '\n'), nullptr) << label;
        }
    }
}

}  // namespace
