#include "plot/gnuplot_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/interrupt.h"

extern char** environ;

namespace {

// Enough of gnuplot's standard error to find the reason; the rest is read
// and dropped so gnuplot never blocks on it.
constexpr size_t kKeptErrorText = 16384;

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != start[i]) return false;
    }
    return true;
}

// "line 12: " at the start of the line, passed over.
std::string_view withoutPosition(std::string_view line) {
    if (!line.starts_with("line ")) return line;
    size_t i = 5;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == 5 || i + 1 >= line.size() || line[i] != ':') return line;
    return trimmed(line.substr(i + 1));
}

struct ChildPipes {
    int scriptIn[2] = {-1, -1};  // socket pair: [0] ours, [1] gnuplot's standard input
    int errorOut[2] = {-1, -1};  // pipe: [0] ours, [1] gnuplot's standard error
};

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void closeAll(ChildPipes& p) {
    for (int* fd : {&p.scriptIn[0], &p.scriptIn[1], &p.errorOut[0], &p.errorOut[1]}) closeFd(*fd);
}

int waitForChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::string gnuplotFailureReason(std::string_view errorText) {
    std::string_view firstLine;
    while (!errorText.empty()) {
        const size_t end = errorText.find('\n');
        const std::string_view line = trimmed(errorText.substr(0, end));
        errorText.remove_prefix(end == std::string_view::npos ? errorText.size() : end + 1);
        if (line.empty()) continue;
        if (firstLine.empty()) firstLine = line;
        if (line.starts_with("gnuplot>") || line.starts_with("^") ||
            startsWithIgnoringCase(line, "warning:"))
            continue;
        return std::string(withoutPosition(line));
    }
    return std::string(firstLine);
}

GnuplotRun runGnuplot(const std::string& script, int imageFd) {
    GnuplotRun run;
    ChildPipes p;
    // The script goes through a socket rather than a pipe: sending with
    // MSG_NOSIGNAL to a gnuplot that has already ended gives EPIPE, where a
    // pipe would raise SIGPIPE and end turbinectl.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p.scriptIn) != 0 ||
        pipe2(p.errorOut, O_CLOEXEC) != 0) {
        run.error = errno;
        closeAll(p);
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p.scriptIn[1], 0);
    posix_spawn_file_actions_adddup2(&actions, imageFd, 1);
    posix_spawn_file_actions_adddup2(&actions, p.errorOut[1], 2);
    char program[] = "gnuplot";
    char noStartupFiles[] = "-d";
    char* argv[] = {program, noStartupFiles, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(p.scriptIn[1]);
    closeFd(p.errorOut[1]);
    if (spawned != 0) {
        run.outcome =
            spawned == ENOENT ? GnuplotRun::Outcome::NotFound : GnuplotRun::Outcome::NotStarted;
        run.error = spawned;
        closeAll(p);
        return run;
    }

    fcntl(p.scriptIn[0], F_SETFL, fcntl(p.scriptIn[0], F_GETFL) | O_NONBLOCK);
    std::string errorText;
    size_t sent = 0;
    bool stopped = false;
    while (p.errorOut[0] >= 0) {
        if (interrupted()) {
            // gnuplot shares the terminal's process group and may have had
            // the signal too; a SIGTERM makes sure of it.
            kill(pid, SIGTERM);
            stopped = true;
            break;
        }
        pollfd watched[2] = {{p.errorOut[0], POLLIN, 0}, {p.scriptIn[0], POLLOUT, 0}};
        const nfds_t count = p.scriptIn[0] >= 0 ? 2 : 1;
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents) {
            char chunk[4096];
            const ssize_t n = read(p.errorOut[0], chunk, sizeof chunk);
            if (n > 0 && errorText.size() < kKeptErrorText) errorText.append(chunk, n);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) closeFd(p.errorOut[0]);
        }
        if (count == 2 && watched[1].revents) {
            const ssize_t n = send(p.scriptIn[0], script.data() + sent, script.size() - sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
            // All sent, or gnuplot reads no more: the end of its input.
            if (sent == script.size() || (n < 0 && errno != EINTR && errno != EAGAIN))
                closeFd(p.scriptIn[0]);
        }
    }
    closeAll(p);
    const int status = waitForChild(pid);
    if (stopped) {
        run.outcome = GnuplotRun::Outcome::Interrupted;
        return run;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.outcome = GnuplotRun::Outcome::Drawn;
        return run;
    }
    run.outcome = GnuplotRun::Outcome::Failed;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.reason = gnuplotFailureReason(errorText);
    return run;
}
