// "stat" end to end: turbinectl over a pseudo-terminal against the simulated
// site paced at 115200 baud, with the default drain (0: what has arrived)
// and with --drain 30 (the three reads of 10 ms of earlier versions).
//
// Each run of stat is followed (untimed) by a run of `turbinectl --version`,
// which starts the program and ends it without opening the line: its time is
// the start-up (the runner's fork, exec and wait included, as in the stat
// run), and the stat run less it is the command itself.  That is set against
// the least the command could take: the wire time of the bytes exchanged,
// the drain, and the site's waits of one request (its hop to the turbine,
// the inverter's turnaround and the reply's hop back).  The goal is at most
// 1.1 times that.  The transmit status crosses the line while the hops pass,
// so its wire time is in the floor but not on the run's path: a run can come
// in a little under the floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
constexpr double kGoalRatio = 1.1;
constexpr double kSiteWaitsMs =
    (2 * SimSite::kDefaultHopMs * 1000 + SimSite::kInverterTurnaroundUs) / 1000.0;

double versionRunMs() {
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = runTurbinectl({"--version"});
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    return r.status == 0 ? ms : -1;
}

// args: the drain in ms.
void BM_StatOverPacedPseudoTerminal(benchmark::State& state) {
    const int drainMs = static_cast<int>(state.range(0));
    PacedSite site(kBaud);
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    double wireMs = 0;
    double startupMs = 0;
    bool failed = false;
    for (auto _ : state) {
        const uint64_t before = site.bytesExchanged();
        RunResult r =
            runTurbinectl({"--drain", std::to_string(drainMs), "-D", site.devicePath(), "stat"});
        state.PauseTiming();
        if (r.status != 0 || r.out.rfind("STAT: Turb", 0) != 0) failed = true;
        site.settle();
        wireMs += site.wireMs(site.bytesExchanged() - before);
        const double versionMs = versionRunMs();
        if (versionMs < 0) failed = true;
        startupMs += versionMs;
        state.ResumeTiming();
    }
    if (failed) state.SkipWithError("stat did not print a status line, or --version failed");

    double runs = static_cast<double>(state.iterations());
    state.counters["wire_ms"] = wireMs / runs;
    state.counters["drain_ms"] = drainMs;
    state.counters["floor_ms"] = wireMs / runs + drainMs;
    state.counters["site_ms"] = kSiteWaitsMs;
    state.counters["startup_ms"] = startupMs / runs;
}

// After the lines of RatioReporter: the run without its start-up against the
// floor with the site's waits, and the goal.
class StatReporter : public RatioReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.counters.count("startup_ms") == 0) continue;
            const double endToEndMs = run.GetAdjustedRealTime();
            const double startupMs = run.counters.at("startup_ms").value;
            const double afterMs = endToEndMs - startupMs;
            const double floorMs =
                run.counters.at("floor_ms").value + run.counters.at("site_ms").value;
            std::printf(
                "%s: end to end %.1f ms, start-up %.1f ms (--version), after start-up %.1f ms; "
                "floor (wire + drain + hops + turnaround) %.1f ms, ratio %.2f; goal <= %.1f x "
                "floor = %.1f ms: %s\n",
                run.benchmark_name().c_str(), endToEndMs, startupMs, afterMs, floorMs,
                afterMs / floorMs, kGoalRatio, kGoalRatio * floorMs,
                afterMs <= kGoalRatio * floorMs ? "met" : "missed");
        }
    }
};

}  // namespace

BENCHMARK(BM_StatOverPacedPseudoTerminal)
    ->Arg(0)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    StatReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
