#include "cli/command_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_interpreter.h"
#include "cli/command_word.h"
#include "monitor/status_views.h"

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

// The view letters are not a word table: stat reads the letter and picks its
// view (monitor/status_views.h); what help lists must be those letters.
TEST(CommandReference, StatListsExactlyTheViewLettersItHas) {
    const std::vector<uint32_t> letters = statusViewLetters();
    EXPECT_EQ(referenceSubWords("stat"), std::set<uint32_t>(letters.begin(), letters.end()));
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
        const std::optional<CommandFamily> found = findCommandFamily(family.name);
        ASSERT_TRUE(found.has_value()) << family.name;
        EXPECT_STREQ(found->name, family.name);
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

// The arguments of a roff request line: blank-separated, a quoted one whole.
std::vector<std::string> roffArguments(const std::string& line) {
    std::vector<std::string> arguments;
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const bool quoted = line[i] == '"';
        const size_t start = quoted ? i + 1 : i;
        const size_t end = line.find(quoted ? '"' : ' ', start);
        arguments.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        i = end == std::string::npos ? end : end + 1;
    }
    return arguments;
}

// The bold words of the man page's COMMANDS section: the heads of its entries
// and the words its text sets in bold (.B, and the bold halves of .BR, .BI).
std::set<uint32_t> manPageCommandWords() {
    std::ifstream page(TURBINECTL_MAN_PAGE);
    EXPECT_TRUE(page.good()) << TURBINECTL_MAN_PAGE;
    std::set<uint32_t> words;
    bool inCommands = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH ", 0) == 0) inCommands = line == ".SH COMMANDS";
        const bool bold = line.rfind(".B ", 0) == 0;
        if (!inCommands || (!bold && line.rfind(".BR ", 0) != 0 && line.rfind(".BI ", 0) != 0))
            continue;
        const std::vector<std::string> arguments = roffArguments(line);
        for (size_t i = 0; i < arguments.size(); i += bold ? 1 : 2) {
            std::istringstream parts(arguments[i]);
            for (std::string word; parts >> word;) words.insert(commandWord(word.c_str()));
        }
    }
    return words;
}

// Every command word with a meaning of its own (an alias says "the same as")
// is named in the man page, so a word added to a handler's table and not to
// the page fails here.
TEST(CommandReference, TheManPageNamesEveryCommandWord) {
    const std::set<uint32_t> named = manPageCommandWords();
    ASSERT_FALSE(named.empty());
    std::set<uint32_t> missing;
    for (const CommandFamily& family : commandFamilies()) {
        for (const ReferenceEntry& entry : family.entries) {
            if (std::string_view(entry.meaning).rfind("the same as", 0) == 0) continue;
            if (!named.count(commandWord(entry.command)))
                missing.insert(commandWord(entry.command));
        }
    }
    EXPECT_TRUE(missing.empty()) << "not in docs/man/turbinectl.1:" << listed(missing);
}

}  // namespace
