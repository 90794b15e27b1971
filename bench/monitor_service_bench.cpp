// What the site monitor costs as a service: `turbinectl monitor -n 10` over
// ten simulated turbines on the paced pseudo-terminal (9600 baud, as a radio
// module's serial line), for about a minute of wall time, then SIGTERM.  The
// child's own CPU time (user + system) and its largest resident set come
// from wait4's rusage, and are printed beside their goals.  Not a timed
// test: it reports, it does not judge.
//   monitor_service_bench [SECONDS]   (60 by default)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr double kCpuGoalPercent = 1.0;
constexpr double kRssGoalMb = 20.0;

}  // namespace

int main(int argc, char** argv) {
    // scripts/run-benchmarks.sh passes Google Benchmark's flags to every
    // program: a number is the length, anything else leaves it at a minute.
    const int given = argc > 1 ? std::atoi(argv[1]) : 0;
    const int seconds = given > 0 ? given : 60;
    PacedSite site(9600, "turbines=10");
    if (!site.ok()) {
        std::fprintf(stderr, "monitor_service_bench: the simulated site did not start: %s\n",
                     site.failure().c_str());
        return 1;
    }
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("monitor-bench-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    const std::vector<std::string> args = {
        "-D", site.devicePath(), "monitor", "-n", "10", "--history", folder + "/history.sqlite"};
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        std::vector<char*> argvChild = argvOf(TURBINECTL_BIN, args);
        execv(TURBINECTL_BIN, argvChild.data());
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const double cpuPercent = 100.0 * cpu / wall;
    const double rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    std::printf("monitor of 10 turbines at -n 10 over %.1f s: exit status %d\n", wall,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("  CPU   %.3f s, %.2f %% of one core (goal <= %.0f %%)\n", cpu, cpuPercent,
                kCpuGoalPercent);
    std::printf("  RSS   %.1f MB at most (goal <= %.0f MB)\n", rssMb, kRssGoalMb);
    std::filesystem::remove_all(folder);
    return 0;
}
