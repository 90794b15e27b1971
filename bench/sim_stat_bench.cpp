// "stat" end to end: turbinectl over a pseudo-terminal against the simulated
// site paced at 115200 baud.  Reports the time of a whole run next to the
// least it could take: the wire time of the bytes exchanged plus the waits
// the protocol mandates (the flush before the request drains for three read
// time-outs of 10 ms).  The ratio shows what process start, polling and
// radio hops add on top.
#include <benchmark/benchmark.h>

#include <string>

#include "paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
constexpr double kMandatedDrainMs = 3 * 10.0;

void BM_StatOverPacedPseudoTerminal(benchmark::State& state) {
    PacedSite site(kBaud);
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    double wireMs = 0;
    bool failed = false;
    for (auto _ : state) {
        const uint64_t before = site.bytesExchanged();
        RunResult r = runTurbinectl({"-D", site.devicePath(), "stat"});
        state.PauseTiming();
        if (r.status != 0 || r.out.rfind("STAT: Turb", 0) != 0) failed = true;
        site.settle();
        wireMs += site.wireMs(site.bytesExchanged() - before);
        state.ResumeTiming();
    }
    if (failed) state.SkipWithError("stat did not print a status line");

    double runs = static_cast<double>(state.iterations());
    state.counters["wire_ms"] = wireMs / runs;
    state.counters["drain_ms"] = kMandatedDrainMs;
    state.counters["floor_ms"] = wireMs / runs + kMandatedDrainMs;
}

}  // namespace

BENCHMARK(BM_StatOverPacedPseudoTerminal)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

int main(int argc, char** argv) {
    return runWithRatioReporter(argc, argv);
}
