#include "support/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as endless. Less than a millisecond left
// also gives 0, which the callers treat as expired.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The -1 makes a second call do nothing and takes the pipe out of the poll loop.
void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Kills and reaps a child; a child that already ended is only reaped.
int reap(int pid, bool kill) {
    // kill and waitpid read 0 and negative pids as groups of processes, so these must not get
    // through.
    if (pid <= 0) return -1;
    if (kill) ::kill(pid, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace

namespace {

// An in-process simulated site runs on virtual time, so that time-outs,
// retries and pauses cost the test nothing; a test that needs the wall clock
// says virtual-time=0, and a run that is sent a signal keeps it (the signal
// must find the run waiting).
std::vector<std::string> onVirtualTime(const std::vector<std::string>& args, bool signalled) {
    std::vector<std::string> out = args;
    if (signalled) return out;
    for (size_t i = 0; i < out.size(); ++i) {
        std::string* device = nullptr;
        size_t at = 0;
        if (out[i] == "-D" && i + 1 < out.size()) {
            device = &out[++i];
        } else if (out[i].rfind("-D", 0) == 0 && out[i].size() > 2) {
            device = &out[i];
            at = 2;
        }
        if (!device || device->find("virtual-time=") != std::string::npos) continue;
        const std::string name = device->substr(at);
        if (name == "sim" || name == "sim:")
            device->replace(at, std::string::npos, "sim:virtual-time=1");
        else if (name.rfind("sim:", 0) == 0)
            device->append(",virtual-time=1");
    }
    return out;
}

}  // namespace

RunResult runTurbinectl(const std::vector<std::string>& args, const std::string& input,
                        const std::vector<std::pair<std::string, std::string>>& env, int timeoutMs,
                        const SignalOnOutput& interrupt) {
    RunResult result;
    int in[2], out[2], err[2];
    if (pipe(in) != 0) return result;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return result;
    }
    if (pipe(err) != 0) {
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        return result;
    }
    const std::string program = TURBINECTL_BIN;
    const std::vector<std::string> timedArgs = onVirtualTime(args, interrupt.signal != 0);
    auto argv = argvOf(program, timedArgs);
    // The cache of radio modules lives with the test's files, never in the
    // home of whoever runs the tests, and one test's site never leaks into
    // the next one's: each test has a cache of its own.
    const std::string probe = writeTempFile(".cache-home", "");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string testName =
        test ? std::string("-") + test->test_suite_name() + "." + test->name() : std::string();
    for (char& c : testName)
        if (c == '/') c = '_';  // parameterised tests
    const std::string cacheHome = probe.substr(0, probe.rfind('/')) + "/cache" + testName;

    int pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }

    // The child may stop reading its input early; a write must not block us
    // or kill us with SIGPIPE.
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    int inFd = in[1], outFd = out[0], errFd = err[0];
    size_t written = 0;
    if (input.empty()) closeIfOpen(inFd);

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    bool signalled = false;
    char chunk[4096];
    while (outFd >= 0 || errFd >= 0) {
        int left = msLeft(deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        int outSlot = -1, errSlot = -1, inSlot = -1;
        if (outFd >= 0) fds[outSlot = n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[errSlot = n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[inSlot = n++] = {inFd, POLLOUT, 0};
        int ready = poll(fds, n, left);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        auto drainInto = [&](int slot, int& fd, std::string& text) {
            if (slot < 0 || !(fds[slot].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got > 0)
                text.append(chunk, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                closeIfOpen(fd);
        };
        drainInto(outSlot, outFd, result.out);
        drainInto(errSlot, errFd, result.err);
        if (interrupt.signal && !signalled &&
            result.out.find(interrupt.seen) != std::string::npos) {
            signalled = true;
            for (int i = 0; i < interrupt.times; ++i) {
                if (i) usleep(50000);
                ::kill(pid, interrupt.signal);
            }
        }
        if (inSlot >= 0 && (fds[inSlot].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(inFd, input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                closeIfOpen(inFd);
        }
    }
    closeIfOpen(inFd);
    closeIfOpen(outFd);
    closeIfOpen(errFd);
    // Both outputs closed does not mean the program ended: wait for it until
    // the deadline like for its output.
    while (!timedOut) {
        int wstatus = 0;
        int r = waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) {
            result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            return result;
        }
        if (r < 0 && errno != EINTR) return result;
        if (msLeft(deadline) == 0)
            timedOut = true;
        else
            usleep(2000);
    }
    reap(pid, true);
    result.status = -1;
    return result;
}

SimServer::SimServer(const std::vector<std::string>& options) {
    int out[2];
    if (pipe(out) != 0) return;
    const std::string program = TURBINECTL_SIM_BIN;
    auto argv = argvOf(program, options);
    pid = fork();
    if (pid == 0) {
        // The simulator must not take input meant for the test process.
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return;
    }
    // The first line is the device path; nothing else is read from the
    // simulator, and the pipe is closed so it never blocks on a full pipe.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char c;
    // Read byte by byte to stop right at the line end; the size limit stops a simulator that never
    // sends one.
    while (line.size() < 4096) {
        pollfd fd = {out[0], POLLIN, 0};
        int left = msLeft(deadline);
        if (left == 0 || poll(&fd, 1, left) <= 0) break;
        if (read(out[0], &c, 1) != 1) break;
        if (c == '\n') {
            path = line;
            break;
        }
        line += c;
    }
    close(out[0]);
    // Without a whole first line the child is ended here, and pid -1 leaves the destructor nothing
    // to do.
    if (path.empty()) {
        reap(pid, true);
        pid = -1;
    }
}

SimServer::~SimServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Give it a moment to leave on its own, then insist.
    for (int i = 0; i < 200; ++i) {
        int wstatus;
        int r = waitpid(pid, &wstatus, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        // 200 rounds of 10 ms give it about two seconds before SIGKILL.
        usleep(10000);
    }
    reap(pid, true);
}

namespace {

// One temporary folder per test process, removed when the process ends.
struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/turbinectl-test-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~TempFolder() {
        if (path.empty()) return;
        // The error_code form reports failures without throwing, which would end the process from
        // a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

// execv wants pointers to non-const char but does not change the strings, so the casts are sound.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::string writeTempFile(const std::string& name, const std::string& contents) {
    // Made on first use and kept until the process ends, so writing the same name again replaces
    // the earlier contents.
    static TempFolder folder;
    if (folder.path.empty()) return "";
    std::string file = folder.path + "/" + name;
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << contents;
    return stream ? file : "";
}

std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> lines;
    // Blank lines are kept and a last line needs no line end: "a\n\nb" gives "a", "" and "b",
    // while "a\n" gives just "a".
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
