#include "cli/command_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_interpreter.h"
#include "console_input.h"
#include "support/program_runner.h"

namespace {

struct Line {
    std::string word;
    std::string args;  // the argument words, joined by '|'
    bool operator==(const Line& o) const { return word == o.word && args == o.args; }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{" << l.word << " / " << l.args << "}";
}

std::string argumentWords(CommandArgs& args) {
    std::string joined;
    char word[600];
    while (args.getWord(word, sizeof word, false)) {
        if (!joined.empty()) joined += '|';
        joined += word;
    }
    return joined;
}

// Every line the source delivers until it is exhausted.
std::vector<Line> readAll(CommandSource& source) {
    CommandInterpreter interpreter;
    ByteBuffer word;
    std::vector<Line> lines;
    while (CommandArgs* args = source.readLine(word, interpreter)) {
        word.terminate();
        lines.push_back({std::string(word.text(), word.length), argumentWords(*args)});
        if (lines.size() > 50) break;  // a source that never ends is a failure too
    }
    return lines;
}

std::vector<Line> readScript(const std::string& contents) {
    ScriptSource* script = ScriptSource::open(writeTempFile("script.txt", contents).c_str());
    if (!script) return {{"<not opened>", ""}};
    std::vector<Line> lines = readAll(*script);
    delete script;
    return lines;
}

TEST(ScriptSource, SplitsEachLineIntoItsWordAndArguments) {
    std::vector<Line> expected = {
        {"stat", "a|b"},   {"", ""},            // a blank line: empty word, nothing left
        {"zb", "x"},       {"set", "retry|3"},  // a vertical tab ends the command word
        {"\xe9\xff", "1"}, {"last", "line"},    // no line feed at the end
    };
    EXPECT_EQ(readScript("stat a b\n  \t\r\n\tzb  x\nset\vretry 3\n\xe9\xff 1\nlast line"),
              expected);
    EXPECT_TRUE(readScript("").empty());
}

TEST(ScriptSource, LongLinesComeInPiecesAndNulBytesEndALine) {
    std::string longWord(600, 'x');
    std::vector<Line> pieces = {
        {std::string(511, 'x'), ""}, {std::string(89, 'x'), ""}, {"next", ""}};
    EXPECT_EQ(readScript(longWord + "\nnext\n"), pieces);

    std::vector<Line> cut = {{"ab", ""}, {"next", "1"}};
    EXPECT_EQ(readScript(std::string("ab\0cd ef\nnext 1\n", 16)), cut);
}

TEST(ScriptSource, OpenFailsForAMissingFileAndCloseGivesBackOnce) {
    EXPECT_EQ(ScriptSource::open("/nonexistent/dir/script.txt"), nullptr);
    EXPECT_EQ(ScriptSource::open(nullptr), nullptr);
    ScriptSource* script = ScriptSource::open(writeTempFile("closing.txt", "stat\n").c_str());
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->close());
    EXPECT_FALSE(script->close());
    CommandInterpreter interpreter;
    ByteBuffer word;
    EXPECT_EQ(script->readLine(word, interpreter), nullptr);
    delete script;
}

TEST(ArgumentSource, DeliversExactlyOneLine) {
    struct Case {
        std::vector<std::string> argv;
        Line line;
    };
    const Case cases[] = {
        {{"set", "retry", "3"}, {"set", "retry|3"}},
        {{"set retry 3"}, {"set", "retry|3"}},
        {{std::string(70, 'w'), "tail"}, {std::string(63, 'w'), "tail"}},
        {{"stat"}, {"stat", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = c.argv;
        std::vector<char*> pointers;
        for (std::string& s : storage) pointers.push_back(s.data());
        pointers.push_back(nullptr);
        ArgumentSource source(static_cast<int>(storage.size()), pointers.data());
        EXPECT_EQ(readAll(source), std::vector<Line>{c.line}) << c.argv[0];
        EXPECT_FALSE(source.close());
    }
}

TEST(ConsoleSource, PromptsAndReadsStandardInput) {
    ConsoleSource console(true);
    testing::internal::CaptureStdout();
    console.prompt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "% ");

    ConsoleInput input("inv  time\n   \nzls\n");
    std::vector<Line> expected = {{"inv", "time"}, {"", ""}, {"zls", ""}};
    EXPECT_EQ(readAll(console), expected);
    EXPECT_TRUE(console.close());
}

// Piped commands get their answers only: a backup taken through the console
// must hold table lines and nothing in front of them.
TEST(ConsoleSource, PromptsOnlyWhenStandardInputIsATerminal) {
    ConsoleInput input("sp print all\n");  // standard input from a file
    ConsoleSource console;
    testing::internal::CaptureStdout();
    console.prompt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
