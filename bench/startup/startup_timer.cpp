// Times whole runs of programs, from posix_spawn to the end of wait4: what a
// user or a script waits for each time it runs turbinectl.  A fork of a big
// interpreter (Python, a shell loop around date) costs as much as the run
// being measured, so the spawner is this small C++ program.
//
//   startup_timer [-n runs] [-w warm-up runs] 'command words' ['command words' ...]
//
// Each command is one argument, its words split at spaces, the program found
// on the PATH.  The commands are run in turn, round after round, so a burst
// of load from another job on the machine falls on all of them alike rather
// than on whichever was being timed; the first commands are baselines
// (/bin/true) that show what the spawn and wait cost by themselves.
//
// Per command it prints the median, least and 90th-percentile wall time, the
// median processor time (user + system) and the median count of page faults
// (minor + major), the last two from the rusage wait4 returns.  Standard
// output and error of the runs go to /dev/null; a run that does not exit 0
// stops the timer, since a failing run would be timed doing something else.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TimedCommand {
    std::string text;
    std::vector<std::string> words;
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<long> faults;
};

struct RunFigures {
    bool ran = false;
    std::string reason;
    double wallMs = 0;
    double cpuMs = 0;
    long faults = 0;
};

double millisecondsOf(const timeval& t) {
    return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

RunFigures runOnce(const TimedCommand& command, const posix_spawn_file_actions_t& quiet) {
    std::vector<char*> argv;
    for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    RunFigures figures;
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    if (spawned != 0) {
        figures.reason = std::string("cannot start: ") + std::strerror(spawned);
        return figures;
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            figures.reason = std::string("cannot wait: ") + std::strerror(errno);
            return figures;
        }
    }
    const auto ended = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        figures.reason = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                           : "ended by signal " + std::to_string(WTERMSIG(status));
        return figures;
    }
    figures.ran = true;
    figures.wallMs = std::chrono::duration<double, std::milli>(ended - started).count();
    figures.cpuMs = millisecondsOf(usage.ru_utime) + millisecondsOf(usage.ru_stime);
    figures.faults = usage.ru_minflt + usage.ru_majflt;
    return figures;
}

// The value at fraction q of the sorted values (nearest rank).
template <class T>
T quantile(std::vector<T> values, double q) {
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

int usage() {
    std::fputs("usage: startup_timer [-n runs] [-w warm-up runs] 'command words' ...\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 300;
    long warmUp = 20;
    int option;
    while ((option = getopt(argc, argv, "n:w:")) != -1) {
        char* end = nullptr;
        const long value = std::strtol(optarg, &end, 10);
        if (*end != 0 || value < 0 || (option == 'n' && value < 1)) {
            std::fprintf(stderr, "startup_timer: -%c %s is not a count\n", option, optarg);
            return 1;
        }
        if (option == 'n')
            runs = value;
        else if (option == 'w')
            warmUp = value;
        else
            return usage();
    }
    if (optind >= argc) return usage();

    std::vector<TimedCommand> commands;
    for (int i = optind; i < argc; ++i) {
        TimedCommand command;
        command.text = argv[i];
        std::istringstream words(command.text);
        for (std::string word; words >> word;) command.words.push_back(word);
        if (command.words.empty()) {
            std::fprintf(stderr, "startup_timer: an empty command\n");
            return 1;
        }
        commands.push_back(std::move(command));
    }

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The warm-up rounds fill the page cache and are not counted.
    for (long round = 0; round < warmUp + runs; ++round) {
        for (TimedCommand& command : commands) {
            const RunFigures figures = runOnce(command, quiet);
            if (!figures.ran) {
                std::fprintf(stderr, "startup_timer: '%s': %s\n", command.text.c_str(),
                             figures.reason.c_str());
                return 1;
            }
            if (round < warmUp) continue;
            command.wallMs.push_back(figures.wallMs);
            command.cpuMs.push_back(figures.cpuMs);
            command.faults.push_back(figures.faults);
        }
    }
    posix_spawn_file_actions_destroy(&quiet);

    std::printf("%ld runs each, milliseconds of wall time from spawn to exit\n", runs);
    std::printf("%8s %8s %8s %8s %7s  %s\n", "median", "min", "p90", "cpu", "faults", "command");
    for (const TimedCommand& command : commands) {
        std::printf("%8.2f %8.2f %8.2f %8.2f %7ld  %s\n", quantile(command.wallMs, 0.5),
                    quantile(command.wallMs, 0.0), quantile(command.wallMs, 0.9),
                    quantile(command.cpuMs, 0.5), quantile(command.faults, 0.5),
                    command.text.c_str());
    }
    return 0;
}
