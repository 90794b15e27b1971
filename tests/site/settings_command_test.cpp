#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "cli/command_args.h"
#include "cli/command_interpreter.h"
#include "cli/command_source.h"
#include "link/connection.h"
#include "link/link.h"
#include "link/pause_length.h"
#include "link/radio_link.h"
#include "link/radio_module_player.h"
#include "support/program_runner.h"
#include "support/pseudo_terminal.h"
#include "support/test_session.h"

namespace {

// Each test is a run of its own with the interpreter that runs its scripts
// (file pushes them onto it).
class SettingsCommandTest : public ::testing::Test {
  protected:
    SettingsCommandTest() { run.session.interpreter = &interpreter; }

    // Runs one command line through the handler that takes its first word and
    // returns what it printed, and in err what it said on standard error.
    std::string runLine(const std::string& line, std::string* err = nullptr) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        LineArgs args;
        args.set(rest.c_str());
        CommandHandler* handler = interpreter.findHandler(word.c_str());
        testing::internal::CaptureStdout();
        if (err) testing::internal::CaptureStderr();
        bool taken = handler && handler->execute(word.c_str(), args, run.context).has_value();
        std::fflush(stdout);
        std::fflush(stderr);
        if (err) *err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        return taken ? out : "(not taken)";
    }

    // Runs a script file through the interpreter until no source is left.
    std::string runScript(const std::string& path) {
        testing::internal::CaptureStdout();
        interpreter.addSource(ScriptSource::open(path.c_str()));
        while (interpreter.step(run.context)) {
        }
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    Target& target() { return run.target(); }
    RadioLink& link() { return run.session.link; }

    TestRun run;
    CommandInterpreter interpreter;
};

TEST_F(SettingsCommandTest, SetSubWordsChangeTheSettingsAndSaySo) {
    struct Case {
        const char* line;
        const char* printed;
    };
    const Case cases[] = {
        {"set retry 2", "+ retry to 2\n"},
        {"set retr 0x3", "+ retry to 3\n"},
        {"set timeout 500", "+ timeout to 500\n"},
        {"set tmo 700", "+ timeout to 700\n"},
        {"set turbine 5", "+ targetting turbine 5\n"},
        {"set drain 30", "+ drain to 30\n"},
        {"set help",
         "& set <val>\n  seq <n>, retry <n>, verbose [lvl|all], turb <n>, conn <port> <bd>\n"
         "  read, clr\n"},
        // not understood: nothing on standard output, a reason on standard error
        {"set seq 5", ""},
        {"set", ""},
        {"set retry", ""},
        {"set retry x", ""},
        {"set bogus 1", ""},
        {"sets retry 9", "(not taken)"},
    };
    for (const Case& c : cases) EXPECT_EQ(runLine(c.line), c.printed) << c.line;
    EXPECT_EQ(target().policy.attempts, 3u);
    EXPECT_EQ(target().policy.timeoutMs, 700u);
    EXPECT_EQ(target().turbine, 5u);
    EXPECT_EQ(link().drainMs, 30);
}

// A time-out of 0 ends every wait before an answer can come; no attempt sends
// nothing and a negative count reads as billions of attempts; a turbine number
// beyond 24 bits reaches the turbine of its low 24 bits.
TEST_F(SettingsCommandTest, ValuesThatWouldMisdirectEveryRequestAreRefused) {
    runLine("set retry 3");
    runLine("set timeout 700");
    runLine("set turbine 5");
    const std::string turbineRange =
        "refused: turbine numbers go from 0 to 16777215; the target "
        "stays 5\n";
    struct Case {
        const char* line;
        std::string err;
    };
    const Case cases[] = {
        {"set timeout 0",
         "turbinectl: time-out 0 refused: it must be at least 1 ms; it stays 700\n"},
        {"set tmo -5", "turbinectl: time-out -5 refused: it must be at least 1 ms; it stays 700\n"},
        {"set turbine 16777317", "turbinectl: turbine 16777317 " + turbineRange},
        {"set turb 0x1000000", "turbinectl: turbine 16777216 " + turbineRange},
        {"set turb -1", "turbinectl: turbine -1 " + turbineRange},
        {"set retry 0",
         "turbinectl: retry count 0 refused: every request needs at least 1 attempt; it stays "
         "3\n"},
        {"set retry -1",
         "turbinectl: retry count -1 refused: every request needs at least 1 attempt; it stays "
         "3\n"},
        {"set drain -1", "turbinectl: drain -1 refused: it goes from 0 to 1000 ms; it stays 0\n"},
        {"set drain 1001",
         "turbinectl: drain 1001 refused: it goes from 0 to 1000 ms; it stays 0\n"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(runLine(c.line, &err), "") << c.line;
        EXPECT_EQ(err, c.err) << c.line;
    }
    EXPECT_EQ(target().policy.timeoutMs, 700u);
    EXPECT_EQ(target().turbine, 5u);
    EXPECT_EQ(target().policy.attempts, 3u);
    EXPECT_EQ(link().drainMs, 0);
    EXPECT_EQ(runLine("set timeout 1"), "+ timeout to 1\n");
    EXPECT_EQ(runLine("set turb 16777215"), "+ targetting turbine 16777215\n");
    EXPECT_EQ(target().turbine, 16777215u);
}

TEST_F(SettingsCommandTest, VerboseLevelsSetBitsInBothValues) {
    struct Case {
        const char* line;
        const char* printed;
        uint32_t value;
    };
    const Case cases[] = {
        {"set verbose", "+ verbose 00000001\n", 0x001},
        {"set verbose 3", "+ verbose to 00000005\n", 0x005},
        {"set verbose 9", "+ verbose to 00000105\n", 0x105},
        {"set verbose 0", "+ verbose to 80000105\n", 0x80000105},
        {"set verbose xyz", "", 0x80000105},
        {"set verbose off", "", 0},
        {"set verbose All", "", 0x7FF},
        {"set verbose Off", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runLine(c.line), c.printed) << c.line;
        EXPECT_EQ(link().verbosity, c.value) << c.line;
        EXPECT_EQ(link().traceBits, c.value) << c.line;
    }
}

TEST_F(SettingsCommandTest, ConnectWithoutPortOrToAMissingAdapter) {
    PseudoTerminal pty;
    ASSERT_TRUE(connectDevice(link(), pty.slavePath().c_str(), 115200));
    EXPECT_EQ(runLine("set conn"), "- no port specified.\n");
    EXPECT_TRUE(link().connected());
    EXPECT_EQ(runLine("set port 97 9600"),
              "unable to open communication device- failed connect.\n");
    EXPECT_FALSE(link().connected());
}

TEST_F(SettingsCommandTest, FileRunsAScriptBeforeTheRestOfItsCaller) {
    const std::string inner = writeTempFile("inner.txt", "set retry 2\n");
    const std::string outer =
        writeTempFile("outer.txt", "set retry 1\nfile " + inner + "\nset retry 3\n");
    EXPECT_EQ(runScript(outer), "+ retry to 1\n+ retry to 2\n+ retry to 3\n");
    EXPECT_EQ(runLine("file"), "- no file specified.\n");
    EXPECT_EQ(runLine("file /nonexistent/script.txt"),
              "- stream not created for /nonexistent/script.txt\n");
}

TEST_F(SettingsCommandTest, AScriptThatRunsItselfStopsAtTheNestingLimit) {
    const std::string path = writeTempFile("self.txt", "");
    writeTempFile("self.txt", "set turb 1\nfile " + path + "\n");
    EXPECT_EQ(
        runScript(path), std::string() +
                             [] {
                                 std::string lines;
                                 for (int i = 0; i < 16; ++i) lines += "+ targetting turbine 1\n";
                                 return lines;
                             }() +
                             "- script nesting too deep for " + path + "\n");
}

TEST(PauseLength, NegativeAndOverlongPausesAreClamped) {
    struct Case {
        int32_t seconds, milliseconds;
    };
    const Case cases[] = {{-5, 0},         {INT32_MIN, 0},      {0, 0}, {2, 2000}, {3600, 3600000},
                          {3601, 3600000}, {INT32_MAX, 3600000}};
    for (const Case& c : cases)
        EXPECT_EQ(pauseMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

TEST_F(SettingsCommandTest, PausesLastTheGivenSeconds) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runLine("sleep -5"), "");
    EXPECT_EQ(runLine("wait 0"), "");
    auto quick = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(runLine("wait"), "");
    auto afterDefault = std::chrono::steady_clock::now() - started;
    // Lower bounds only: a slow machine makes a pause longer, never shorter.
    EXPECT_GE(afterDefault - quick, std::chrono::milliseconds(1000));
}

TEST_F(SettingsCommandTest, ReadShowsTheBytesReceivedAndClrForgetsThem) {
    PseudoTerminal pty;
    ASSERT_TRUE(connectDevice(link(), pty.slavePath().c_str(), 115200));
    link().traceBits = kTraceReceived;
    pty.write(wireFrame("88 01 4e 49 00"));
    // The bytes are a trace: standard error, never the data on standard output.
    std::string err;
    EXPECT_EQ(runLine("read", &err), "");
    EXPECT_EQ(err, "7e000588014e4900df\n");
    EXPECT_EQ(link().dispatcher.lastApiId, 0x88u);

    pty.write(wireFrame("88 01 49 44 00"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runLine("clr"), "");
    EXPECT_EQ(link().capture.length, 0u);
    EXPECT_EQ(link().dispatcher.lastApiId, 0u);
    EXPECT_EQ(runLine("read", &err), "");
    EXPECT_EQ(err, "");  // nothing arrived since the flush
}

}  // namespace
