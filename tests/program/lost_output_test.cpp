// Output that never reached its reader: standard output on a full device, a
// pipe whose reader ended, a terminal that went away.  None of them may end a
// run as a success, and an interrupted run still gives the serial line back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "support/line_settings.h"
#include "support/program_runner.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Everything the descriptor gives until its end.
std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

int exitStatusOf(int pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// turbinectl with standard output on /dev/full and standard error read whole.
RunResult runIntoFullDevice(const std::vector<std::string>& args) {
    RunResult result;
    int err[2];
    if (pipe(err) != 0) return result;
    const std::string program = TURBINECTL_BIN;
    auto argv = argvOf(program, args);
    const std::string cacheHome = writeTempFile(".cache-anchor", "") + ".cache";
    const int pid = fork();
    if (pid == 0) {
        const int full = open("/dev/full", O_WRONLY);
        const int none = open("/dev/null", O_RDONLY);
        if (full < 0 || none < 0) _exit(126);
        dup2(none, 0);
        dup2(full, 1);
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(err[1]);
    result.err = drain(err[0]);
    close(err[0]);
    result.status = exitStatusOf(pid);
    return result;
}

// turbinectl reading console lines, its standard output a pipe whose reader
// stops after the first line of output, as `| head -1` does.  `more` is sent
// only once the reader has gone, so its output meets the closed pipe.
struct ClosedPipeRun {
    std::string firstLine;
    std::string err;
    int status = -1;
};

ClosedPipeRun runIntoClosingPipe(const std::vector<std::string>& args, const std::string& first,
                                 const std::string& more) {
    ClosedPipeRun result;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;
    const std::string program = TURBINECTL_BIN;
    auto argv = argvOf(program, args);
    const std::string cacheHome = writeTempFile(".cache-anchor", "") + ".cache";
    const int pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // As a shell starts it: the test's own disposition is not inherited.
        signal(SIGPIPE, SIG_DFL);
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);  // our writes to its input must not end the test
    (void)!write(in[1], first.data(), first.size());
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') result.firstLine += c;
    close(out[0]);
    (void)!write(in[1], more.data(), more.size());
    close(in[1]);
    result.err = drain(err[0]);
    close(err[0]);
    result.status = exitStatusOf(pid);
    return result;
}

TEST(LostOutput, ACommandWhoseOutputCannotBeWrittenFails) {
    const std::vector<std::vector<std::string>> commands = {
        {"sp", "print", "all"},
        {"stat"},
        {"--json", "stat"},
        {"zls"},
        {"-l", "help"},
        {"--help"},
        // A watch without a count ends too, at its first row that cannot be written.
        {"watch", "-n", "0", "all"},
        {"--json", "watch", "-n", "0", "all"},
    };
    for (const auto& command : commands) {
        // This runner passes the device as it is: virtual time is asked here.
        std::vector<std::string> args = {"-D", "sim:turbines=2,virtual-time=1"};
        args.insert(args.end(), command.begin(), command.end());
        const RunResult r = runIntoFullDevice(args);
        EXPECT_EQ(r.status, 2) << command[0] << "\n" << r.err;
        EXPECT_TRUE(
            contains(r.err, "turbinectl: cannot write standard output: No space left on device\n"))
            << command[0] << "\n"
            << r.err;
    }
}

// Only the command whose output was lost fails; a failed write is reported
// once, not again by every later line.
TEST(LostOutput, TheReasonIsSaidOncePerCommandThatLostOutput) {
    const RunResult r = runIntoFullDevice({"-D", "sim", "stat"});
    size_t count = 0;
    for (size_t at = r.err.find("cannot write"); at != std::string::npos;
         at = r.err.find("cannot write", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << r.err;
}

TEST(LostOutput, APipeClosedByItsReaderEndsTheRunAsSigpipe) {
    const ClosedPipeRun r =
        runIntoClosingPipe({"-D", "sim"}, "sp print O\n", "sp print all\nsp print all\n");
    EXPECT_TRUE(contains(r.firstLine, "O,")) << r.firstLine;
    EXPECT_EQ(r.status, 141) << r.err;
    EXPECT_TRUE(contains(r.err, "turbinectl: interrupted by SIGPIPE during 'sp'\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "cannot write standard output")) << r.err;
}

// The terminal closing (or the ssh session dropping) sends SIGHUP.  The watch
// ends as after Ctrl-C: the line gets its own settings back, the report is
// written, 128 + 1.
TEST(LostOutput, AHangupDuringAWatchGivesTheLineBackAndEndsWith129) {
    signal(SIGHUP, SIG_DFL);  // a test run under nohup must not hand on its SIG_IGN
    SimServer sim({"turbines=2"});
    ASSERT_TRUE(sim.ok());
    termios before{};
    ASSERT_TRUE(lineSettings(sim.devicePath(), before));
    const RunResult r = runTurbinectl({"-D", sim.devicePath(), "-l", "watch", "-n", "0", "all"}, "",
                                      {}, 60000, SignalOnOutput{SIGHUP, "\n20"});
    EXPECT_EQ(r.status, 129) << r.err;
    EXPECT_TRUE(contains(r.err, "turbinectl: watch ended by SIGHUP after ")) << r.err;
    EXPECT_TRUE(contains(r.err, "turbinectl: interrupted by SIGHUP during 'watch'\n")) << r.err;
    EXPECT_TRUE(contains(r.out, "+zb=")) << r.out;
    termios after{};
    ASSERT_TRUE(lineSettings(sim.devicePath(), after));
    EXPECT_TRUE(sameSettings(before, after));
}

}  // namespace
