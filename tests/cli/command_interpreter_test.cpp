#include "cli/command_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_word.h"
#include "console_input.h"
#include "stand_in_context.h"
#include "support/program_runner.h"

namespace {

// What the test handlers ran, one entry per executed line.
std::vector<std::string> ran;
// The interpreter of the test running now: the sticky handler asks it which
// handler took the previous line.
CommandInterpreter* running = nullptr;

std::string argumentText(CommandArgs& args) {
    std::string text;
    char word[64];
    while (args.getWord(word, sizeof word, false)) text += std::string(" ") + word;
    return text;
}

// Takes "alph" and "beta" (and longer words beginning with them).
class AlphaBetaHandler : public CommandHandler {
  public:
    bool match(const char* word) override {
        uint32_t w = commandWord(word);
        return w == commandWord("alph") || w == commandWord("beta");
    }
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext&) override {
        ran.push_back(std::string("ab:") + word + argumentText(args));
        return CommandOutcome::Done;
    }
};

// Takes "stky", and every word beginning with 's' while it is the handler of
// the previous line: shows that the previous line's handler is asked first.
class StickyHandler : public CommandHandler {
  public:
    bool match(const char* word) override {
        return commandWord(word) == commandWord("stky") ||
               (running && running->currentHandler == this && word[0] == 's');
    }
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext&) override {
        ran.push_back(std::string("st:") + word + argumentText(args));
        return CommandOutcome::Done;
    }
};

// Pushes the script named by its argument, as the settings command's "file" does.
class IncludeHandler : public CommandHandler {
  public:
    bool match(const char* word) override { return commandWord(word) == commandWord("incl"); }
    CommandOutcome run(const char*, CommandArgs& args, CommandContext& context) override {
        char path[256];
        if (args.getWord(path, sizeof path, false)) {
            ScriptSource* script = ScriptSource::open(path);
            if (script) context.interpreter->addSource(script);
        }
        ran.push_back("incl");
        return CommandOutcome::Done;
    }
};

// Two handlers for one word: the one constructed later is searched first.
class DuplicateHandler : public CommandHandler {
  public:
    bool match(const char* word) override { return commandWord(word) == commandWord("dupl"); }
    CommandOutcome run(const char*, CommandArgs&, CommandContext&) override {
        return CommandOutcome::Done;
    }
};

AlphaBetaHandler alphaBeta;
StickyHandler sticky;
IncludeHandler include;
DuplicateHandler firstDuplicate;
DuplicateHandler secondDuplicate;

// A source of fixed lines that records its prompts and its closing.
class ListSource : public CommandSource {
  public:
    ListSource(std::vector<std::string> lines, std::vector<std::string>& log)
        : lines(std::move(lines)), log(log) {}
    ~ListSource() override { log.push_back("released"); }
    void prompt() override { log.push_back("prompt"); }
    CommandArgs* readLine(ByteBuffer& word, CommandInterpreter&) override {
        word.clear();
        if (next >= lines.size()) return nullptr;
        const std::string& line = lines[next++];
        size_t blank = line.find(' ');
        word.appendString(line.substr(0, blank).c_str());
        args.set(blank == std::string::npos ? "" : line.c_str() + blank + 1);
        return &args;
    }
    bool close() override {
        log.push_back("closed");
        return false;
    }

    std::vector<std::string> lines;
    std::vector<std::string>& log;
    size_t next = 0;
    LineArgs args;
};

class CommandInterpreterTest : public testing::Test {
  protected:
    void SetUp() override {
        ran.clear();
        running = &interpreter;
    }
    void TearDown() override { running = nullptr; }

    // Runs a script to its end as the only source.
    void runScript(const std::string& contents) {
        ScriptSource* script = ScriptSource::open(writeTempFile("lines.txt", contents).c_str());
        ASSERT_NE(script, nullptr);
        interpreter.addSource(script);
        int steps = 0;
        while (interpreter.step(context)) ASSERT_LT(++steps, 100);
    }

    CommandInterpreter interpreter;
    CommandContext context{&interpreter};
};

TEST_F(CommandInterpreterTest, LaterHandlersAreSearchedFirst) {
    // The cli's own handlers (help) may be constructed after these: of the two
    // duplicates, the later one is met first from the head.
    const CommandHandler* met = CommandHandler::registryHead();
    while (met && met != &secondDuplicate && met != &firstDuplicate) met = met->next;
    EXPECT_EQ(met, &secondDuplicate);
    EXPECT_EQ(secondDuplicate.next, &firstDuplicate);
    EXPECT_EQ(interpreter.findHandler("dupl"), &secondDuplicate);
    EXPECT_EQ(interpreter.findHandler("alphabet"), &alphaBeta);
    EXPECT_EQ(interpreter.findHandler("alp"), nullptr);
    EXPECT_EQ(interpreter.findHandler("Alph"), nullptr);
    EXPECT_EQ(interpreter.findHandler(""), nullptr);
}

TEST_F(CommandInterpreterTest, ThePreviousLinesHandlerIsAskedFirst) {
    runScript(
        "stky 1\n"
        "sxyz 2\n"  // taken by the sticky handler although the registry has no sxyz
        "alph 3\n"  // declined by it: the registry finds alph
        "sxyz 4\n"  // declined by alph, found nowhere: the current handler is cleared
        "stky 5\n"
        "\n"  // the empty word clears it too
        "sxyz 6\n"
        "beta 7,8\n"
        "alphabet 9\n"  // four letters decide
        "ALPH 10\n"     // case matters
        "# comment\n"
        "bet 11\n"  // three letters must match exactly
        "\xff\xfe\xfd\xfc\n"
        "\x80 \x81\n");
    std::vector<std::string> expected = {"st:stky 1", "st:sxyz 2",   "ab:alph 3",
                                         "st:stky 5", "ab:beta 7,8", "ab:alphabet 9"};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(interpreter.currentHandler, nullptr);
}

TEST_F(CommandInterpreterTest, TheEndWordEndsOnlyTheCurrentSourceInAnyCase) {
    struct Case {
        const char* script;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"alph 1\nend\nalph 2\n", {"ab:alph 1"}},
        {"alph 1\nEND\nalph 2\n", {"ab:alph 1"}},
        {"alph 1\n  End\nalph 2\n", {"ab:alph 1"}},
        {"alph 1\nend now\nalph 2\n", {"ab:alph 1"}},
        {"alph 1\nending\nalph 2\n", {"ab:alph 1", "ab:alph 2"}},
        {"alph 1\nen\nalph 2\n", {"ab:alph 1", "ab:alph 2"}},
    };
    for (const Case& c : cases) {
        ran.clear();
        std::vector<std::string> log;
        interpreter.addSource(new ListSource({"alph below"}, log));
        interpreter.addSource(ScriptSource::open(writeTempFile("end.txt", c.script).c_str()));
        while (interpreter.step(context)) {
        }
        std::vector<std::string> expected = c.ran;
        expected.push_back("ab:alph below");  // the source below goes on
        EXPECT_EQ(ran, expected) << c.script;
        EXPECT_EQ(interpreter.depth(), 0);
    }
}

TEST_F(CommandInterpreterTest, ANestedScriptRunsCompletelyBeforeTheRestOfItsParent) {
    std::string inner = writeTempFile("inner.txt", "alph b1\nbeta b2");
    runScript("alph a1\nincl " + inner + "\nalph a2\n");
    std::vector<std::string> expected = {"ab:alph a1", "incl", "ab:alph b1", "ab:beta b2",
                                         "ab:alph a2"};
    EXPECT_EQ(ran, expected);
}

TEST_F(CommandInterpreterTest, AnExhaustedSourceIsReplacedWithinTheSameStep) {
    std::vector<std::string> log;
    interpreter.addSource(new ListSource({"alph x"}, log));
    interpreter.addSource(ScriptSource::open(writeTempFile("empty.txt", "").c_str()));
    EXPECT_EQ(interpreter.depth(), 2);

    EXPECT_TRUE(interpreter.step(context));
    EXPECT_EQ(ran, std::vector<std::string>{"ab:alph x"});
    EXPECT_EQ(interpreter.depth(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"prompt"});

    EXPECT_FALSE(interpreter.step(context));
    EXPECT_EQ(interpreter.depth(), 0);
    std::vector<std::string> ended = {"prompt", "prompt", "closed", "released"};
    EXPECT_EQ(log, ended);
    EXPECT_FALSE(interpreter.step(context));
}

TEST_F(CommandInterpreterTest, TheConsolePromptsBeforeEveryLineAndEndsAtEnd) {
    std::string script = writeTempFile("from_console.txt", "alph s1\nalph s2\n");
    ConsoleInput input("incl " + script + "\nalph c\nEnd\nalph never\n");
    interpreter.addSource(new ConsoleSource(true));
    testing::internal::CaptureStdout();
    while (interpreter.step(context)) {
    }
    // Script lines are read without a prompt; the console prompts again at
    // once when the script is done.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "% % % ");
    std::vector<std::string> expected = {"incl", "ab:alph s1", "ab:alph s2", "ab:alph c"};
    EXPECT_EQ(ran, expected);
}

TEST_F(CommandInterpreterTest, ResetReleasesEverySourceAndForgetsTheHandler) {
    std::vector<std::string> log;
    interpreter.addSource(new ListSource({"alph 1", "alph 2"}, log));
    interpreter.addSource(new ListSource({"stky 1", "stky 2"}, log));
    EXPECT_TRUE(interpreter.step(context));
    EXPECT_EQ(interpreter.currentHandler, &sticky);
    interpreter.reset();
    EXPECT_EQ(interpreter.depth(), 0);
    EXPECT_EQ(interpreter.bottom, nullptr);
    EXPECT_EQ(interpreter.top, nullptr);
    EXPECT_EQ(interpreter.currentHandler, nullptr);
    std::vector<std::string> expected = {"prompt", "closed", "released", "closed", "released"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(interpreter.step(context));
}

TEST(SkipBlanks, StopsAtTheFirstOtherCharacter) {
    const char* text = " \t\r\n x";
    EXPECT_TRUE(CommandInterpreter::skipBlanks(text));
    EXPECT_EQ(*text, 'x');
    const char* blank = " \t\r\n";
    EXPECT_FALSE(CommandInterpreter::skipBlanks(blank));
    EXPECT_EQ(*blank, 0);
    const char* vertical = "\v";  // not a blank for the interpreter
    EXPECT_TRUE(CommandInterpreter::skipBlanks(vertical));
}

}  // namespace
