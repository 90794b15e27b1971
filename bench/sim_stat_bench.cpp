// "stat" end to end: turbinectl over a pseudo-terminal against the simulated
// site paced at 115200 baud, with the default drain (0: what has arrived)
// and with --drain 30 (the three reads of 10 ms of earlier versions).
// Reports the time of a whole run next to the least it could take: the wire
// time of the bytes exchanged plus the drain's wait.  The ratio shows what
// process start, polling, radio hops and the inverter's turnaround add.
#include <benchmark/benchmark.h>

#include <string>

#include "paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
// args: the drain in ms.
void BM_StatOverPacedPseudoTerminal(benchmark::State& state) {
    const int drainMs = static_cast<int>(state.range(0));
    PacedSite site(kBaud);
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    double wireMs = 0;
    bool failed = false;
    for (auto _ : state) {
        const uint64_t before = site.bytesExchanged();
        RunResult r =
            runTurbinectl({"--drain", std::to_string(drainMs), "-D", site.devicePath(), "stat"});
        state.PauseTiming();
        if (r.status != 0 || r.out.rfind("STAT: Turb", 0) != 0) failed = true;
        site.settle();
        wireMs += site.wireMs(site.bytesExchanged() - before);
        state.ResumeTiming();
    }
    if (failed) state.SkipWithError("stat did not print a status line");

    double runs = static_cast<double>(state.iterations());
    state.counters["wire_ms"] = wireMs / runs;
    state.counters["drain_ms"] = drainMs;
    state.counters["floor_ms"] = wireMs / runs + drainMs;
}

}  // namespace

BENCHMARK(BM_StatOverPacedPseudoTerminal)
    ->Arg(0)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

int main(int argc, char** argv) {
    return runWithRatioReporter(argc, argv);
}
