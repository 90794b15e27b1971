// The console as a person meets it: turbinectl on a pseudo-terminal of its
// own (forkpty), keys typed on the master side, the screen read back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

const char kUp[] = "\x1b[A";
const char kEndOfInput[] = "\x04";

struct Screen {
    std::string text;  // everything the program wrote to the terminal
    int status = -1;   // exit code, or -1
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What arrives until the terminal has been quiet for quietMs.
void readUntilQuiet(int master, std::string& into, int quietMs) {
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, quietMs) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return;
        into.append(buffer, static_cast<size_t>(n));
    }
}

size_t prompts(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("% "); at != std::string::npos; at = text.find("% ", at + 2)) ++n;
    return n;
}

// Runs `turbinectl -D sim` on a terminal with the state folder given, types
// each piece of keys after the screen went quiet (and, after a line was
// entered, once the next prompt is there: a key typed while the command still
// runs meets the terminal in its ordinary mode, where an end of input can be
// lost), and waits for the end.
Screen typeAtTheConsole(const std::vector<std::string>& keys, const std::string& stateFolder) {
    Screen screen;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return screen;
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        setenv("XDG_STATE_HOME", stateFolder.c_str(), 1);
        setenv("HOME", stateFolder.c_str(), 1);  // no ~/.editrc of the person running the tests
        unsetenv("EDITRC");
        execl(TURBINECTL_BIN, TURBINECTL_BIN, "-D", "sim", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The first prompt: the console is reading.
    for (int i = 0; i < 100 && !has(screen.text, "% "); ++i) {
        readUntilQuiet(master, screen.text, 100);
    }
    size_t entered = 0;
    for (const std::string& piece : keys) {
        for (int i = 0; i < 100 && prompts(screen.text) <= entered; ++i)
            readUntilQuiet(master, screen.text, 100);
        if (write(master, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
        if (!piece.empty() && piece.back() == '\r') ++entered;
        readUntilQuiet(master, screen.text, 300);
    }
    int status = 0;
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        readUntilQuiet(master, screen.text, 50);
    }
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    screen.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return screen;
}

std::string stateFolder() {
    const std::string marker = writeTempFile("state-marker", "");
    return marker.substr(0, marker.rfind('/'));
}

}  // namespace

// "set ret" alone is no setting (words are compared by four characters), so
// the answer shows that Tab completed the word on the line.
TEST(ConsoleOnATerminal, TabCompletesCommandWordsSubWordsAndTableNames) {
    const Screen screen = typeAtTheConsole(
        {"set ret", "\t", "3\r", "sp sh", "\t", "G", "\t", "\r", kEndOfInput}, stateFolder());
    EXPECT_EQ(screen.status, 0) << screen.text;
    EXPECT_TRUE(has(screen.text, "+ retry to 3")) << screen.text;
    EXPECT_TRUE(has(screen.text, "TABLE: 0003 Grid:")) << screen.text;
    EXPECT_TRUE(has(screen.text, "% ")) << screen.text;
}

TEST(ConsoleOnATerminal, UpRecallsLinesOfThisRunAndOfEarlierRuns) {
    const std::string state = stateFolder();
    const Screen first = typeAtTheConsole(
        {"set retry 2\r", "set retry 5\r", kUp, kUp, "\r", "zb at KY 00112233\r", kEndOfInput},
        state);
    EXPECT_EQ(first.status, 0) << first.text;
    // Two Ups went back past "set retry 5" to "set retry 2", which ran again.
    const size_t five = first.text.find("+ retry to 5");
    ASSERT_NE(five, std::string::npos) << first.text;
    EXPECT_NE(first.text.find("+ retry to 2", five), std::string::npos) << first.text;

    const std::string history = fileText(state + "/turbinectl/history");
    EXPECT_TRUE(has(history, "retry")) << history;
    EXPECT_FALSE(has(history, "00112233")) << "a radio key was kept: " << history;

    // The next run starts with the lines of the last: Up is "set retry 2".
    const Screen second = typeAtTheConsole({kUp, "\r", kEndOfInput}, state);
    EXPECT_EQ(second.status, 0) << second.text;
    EXPECT_TRUE(has(second.text, "+ retry to 2")) << second.text;
}

// A state folder that cannot hold the history costs the history, said once,
// and nothing else: every line still runs.
TEST(ConsoleOnATerminal, AHistoryThatCannotBeWrittenIsSaidOnceAndTheConsoleGoesOn) {
    const std::string notAFolder = writeTempFile("state-is-a-file", "");
    const Screen screen =
        typeAtTheConsole({"set retry 2\r", "set retry 3\r", kEndOfInput}, notAFolder);
    EXPECT_EQ(screen.status, 0) << screen.text;
    EXPECT_TRUE(has(screen.text, "+ retry to 3")) << screen.text;
    const std::string said = "turbinectl: the console history is not kept: " + notAFolder +
                             "/turbinectl: Not a directory";
    const size_t first = screen.text.find(said);
    ASSERT_NE(first, std::string::npos) << screen.text;
    EXPECT_EQ(screen.text.find(said, first + 1), std::string::npos) << screen.text;
}

TEST(ConsoleOnATerminal, CtrlCAtThePromptEndsTheRunAsInterrupted) {
    const Screen screen = typeAtTheConsole({"set retry 2\r", "\x03"}, stateFolder());
    EXPECT_EQ(screen.status, 130) << screen.text;
    EXPECT_TRUE(has(screen.text, "turbinectl: interrupted by SIGINT")) << screen.text;
}
