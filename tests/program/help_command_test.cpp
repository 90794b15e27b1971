#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/command_interpreter.h"
#include "cli/command_reference.h"
#include "support/test_session.h"

namespace {

struct HelpRun {
    std::string out;
    std::string err;
    CommandOutcome outcome;
};

// Runs one "help" line through the interpreter, as the console would.
HelpRun runHelp(const char* arguments) {
    CommandInterpreter interpreter;
    TestRun test;
    CommandContext& context = test.context;
    LineArgs args;
    args.set(arguments);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    interpreter.dispatch("help", args, context);
    HelpRun run;
    run.err = testing::internal::GetCapturedStderr();
    run.out = testing::internal::GetCapturedStdout();
    run.outcome = interpreter.worstOutcome;
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CommandFamily family(const char* name) {
    const std::optional<CommandFamily> found = findCommandFamily(name);
    EXPECT_TRUE(found.has_value()) << name;
    return found ? *found : commandFamilies()[0];
}

TEST(HelpCommand, AFamilyIsFoundByItsNameOrAnyOfItsCommandWords) {
    const struct {
        const char* word;
        const char* family;  // nullptr: none
    } cases[] = {
        {"inv", "inv"},       {"turb", "inv"},    {"enable", "inv"}, {"ena", "inv"},
        {"status", "stat"},   {"msta", "stat"},   {"sp", "sp"},      {"boot", "boot"},
        {"buffer", "buffer"}, {"bffr", "buffer"}, {"aero", "anem"},  {"zls", "zb"},
        {"zinfo", "zb"},      {"sleep", "set"},   {"read", "set"},   {"nosuch", nullptr},
        {"INV", nullptr},     {"sets", nullptr},  {"in", nullptr},   {"", nullptr},
        {"end", nullptr},     {"show", nullptr},  // a sub-word names no family
    };
    for (const auto& c : cases) {
        const std::optional<CommandFamily> found = findCommandFamily(c.word);
        if (!c.family) {
            EXPECT_FALSE(found.has_value()) << c.word;
        } else {
            ASSERT_TRUE(found.has_value()) << c.word;
            EXPECT_STREQ(found->name, c.family) << c.word;
        }
    }
}

TEST(HelpCommand, AloneItListsEveryFamilyWithTheWordsOfItsOwnHelp) {
    const HelpRun run = runHelp("");
    EXPECT_EQ(run.outcome, CommandOutcome::Done);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    const struct {
        const char* family;
        const char* ownHelp;
    } cases[] = {
        {"stat", "-"},         {"inv", "inv help"},       {"sp", "sp help"},
        {"boot", "boot help"}, {"buffer", "buffer help"}, {"anem", "-"},
        {"zb", "zb help"},     {"set", "set help"},       {"plot", "-"},
        {"replay", "-"},       {"history", "-"},          {"monitor", "-"},
    };
    ASSERT_EQ(commandFamilies().size(), std::size(cases));
    for (const auto& c : cases) {
        int found = 0;
        for (const std::string& line : lines) {
            std::istringstream words(line);
            std::string name, first, second;
            words >> name >> first;
            if (name != c.family) continue;
            ++found;
            if (first != "-") words >> second;
            EXPECT_EQ(second.empty() ? first : first + " " + second, c.ownHelp) << line;
            EXPECT_NE(line.find(family(c.family).summary), std::string::npos) << line;
        }
        EXPECT_EQ(found, 1) << c.family << " in\n" << run.out;
    }
}

TEST(HelpCommand, AFamilyShowsEachOfItsWordsOnALineWithItsMeaningInOneColumn) {
    const CommandFamily buffer = family("buffer");
    const HelpRun run = runHelp("bufr");
    EXPECT_EQ(run.outcome, CommandOutcome::Done);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), buffer.entries.size() + 2) << run.out;
    EXPECT_EQ(lines.front(), std::string("buffer: ") + buffer.summary);
    EXPECT_EQ(lines.back(), buffer.note);
    size_t column = std::string::npos;
    for (size_t i = 0; i < buffer.entries.size(); ++i) {
        const ReferenceEntry& entry = buffer.entries[i];
        const std::string& line = lines[i + 1];
        std::string typed = std::string("  ") + entry.command;
        if (entry.subWord[0]) typed = typed + " " + entry.subWord;
        EXPECT_EQ(line.rfind(typed, 0), 0u) << line;
        const size_t meaning = line.rfind(entry.meaning);
        ASSERT_NE(meaning, std::string::npos) << line;
        EXPECT_EQ(meaning + std::string(entry.meaning).size(), line.size()) << line;
        if (column == std::string::npos) column = meaning;
        EXPECT_EQ(meaning, column) << line;
    }
}

TEST(HelpCommand, AWordWithoutHelpIsNotUnderstoodAndNamed) {
    for (const char* word : {"nosuch", "INV", "show"}) {
        const HelpRun run = runHelp(word);
        EXPECT_EQ(run.outcome, CommandOutcome::NotUnderstood) << word;
        EXPECT_EQ(run.out, "") << word;
        EXPECT_EQ(run.err, std::string("turbinectl: no help for '") + word + "' (try 'help')\n");
    }
}

}  // namespace
