// One round of "watch all" over 10 turbines paced at 115200 baud: the time of
// a watch of 4 rounds less that of 1 round, divided by 3, so start-up and
// node discovery drop out.  The goal is at most 25 ms a turbine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kTurbines = 10;
constexpr double kGoalMsPerTurbine = 25;

double secondsOf(const std::vector<std::string>& args, bool& failed) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runTurbinectl(args);
    if (r.status != 0) failed = true;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WatchRoundOnTenTurbines(benchmark::State& state) {
    PacedSite site(kBaud, "turbines=" + std::to_string(kTurbines));
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("watch-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cache);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const auto watch = [&](int rounds) {
        return std::vector<std::string>{"-D",      site.devicePath(),     "watch", "all", "-n", "0",
                                        "--count", std::to_string(rounds)};
    };
    bool failed = false;
    secondsOf(watch(1), failed);  // fills the module cache: the site is known from now on
    double perRound = 0;
    for (auto _ : state) {
        const double one = secondsOf(watch(1), failed);
        const double four = secondsOf(watch(4), failed);
        perRound += (four - one) / 3;
    }
    std::filesystem::remove_all(cache);
    if (failed) state.SkipWithError("a watch failed");
    const double roundMs = perRound / static_cast<double>(state.iterations()) * 1000;
    state.counters["round_ms"] = roundMs;
    state.counters["per_turbine_ms"] = roundMs / kTurbines;
    state.counters["goal_per_turbine_ms"] = kGoalMsPerTurbine;
}

}  // namespace

BENCHMARK(BM_WatchRoundOnTenTurbines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
