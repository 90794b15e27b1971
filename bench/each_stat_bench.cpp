// "each stat" end to end on a site of 10 turbines paced at 115200 baud: with
// the module cache fresh from the run before (the site stands as the cache
// holds it once every turbine has answered behind its module) and with
// --discover (node discovery waits its whole time).  The goal for the known
// site is at most 1 s a run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kTurbines = 10;
constexpr double kKnownSiteGoalMs = 1000;

// args: 1 for --discover.
void BM_EachStatOnTenTurbines(benchmark::State& state) {
    const bool discover = state.range(0) != 0;
    PacedSite site(kBaud, "turbines=" + std::to_string(kTurbines));
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    // A module cache of the benchmark's own, filled by a first run.
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("each-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cache);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::vector<std::string> args = {"-D", site.devicePath(), "each", "stat"};
    if (discover) args.insert(args.begin(), "--discover");
    runTurbinectl({"-D", site.devicePath(), "each", "stat"});
    bool failed = false;
    for (auto _ : state) {
        const RunResult r = runTurbinectl(args);
        if (r.status != 0) failed = true;
    }
    std::filesystem::remove_all(cache);
    if (failed) state.SkipWithError("each stat failed");
    if (!discover) state.counters["goal_ms"] = kKnownSiteGoalMs;
}

}  // namespace

BENCHMARK(BM_EachStatOnTenTurbines)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

BENCHMARK_MAIN();
