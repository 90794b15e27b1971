// "stat" end to end: turbinectl over a pseudo-terminal against the simulated
// site paced at 115200 baud.  Reports the time of a whole run next to the
// least it could take: the wire time of the bytes exchanged plus the waits
// the protocol mandates (the flush before the request drains for three read
// time-outs of 10 ms).  The ratio shows what process start, polling and
// radio hops add on top.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "sim/sim_options.h"
#include "sim/sim_pty_server.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
constexpr double kMandatedDrainMs = 3 * 10.0;

void BM_StatOverPacedPseudoTerminal(benchmark::State& state) {
    SimOptions options;
    std::string error;
    if (!options.parse("baud=" + std::to_string(kBaud), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SimPtyServer server(options);
    if (!server.open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The site lives on the server thread; its byte counts are copied out
    // between two of its steps.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytesIn{0}, bytesOut{0};
    std::thread serving([&] {
        server.serve(
            [&] {
                bytesIn.store(server.site.bytesFromWorkstation);
                bytesOut.store(server.site.bytesToWorkstation);
                return !stop.load();
            },
            nullptr);
    });

    double wireMs = 0;
    bool failed = false;
    for (auto _ : state) {
        uint64_t in = bytesIn.load(), out = bytesOut.load();
        RunResult r = runTurbinectl({"-D", server.slavePath(), "stat"});
        state.PauseTiming();
        if (r.status != 0 || r.out.rfind("STAT: Turb", 0) != 0) failed = true;
        // Let the server thread publish the counts of this run.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        uint64_t exchanged = (bytesIn.load() - in) + (bytesOut.load() - out);
        wireMs += static_cast<double>(exchanged) * 10.0 * 1000.0 / kBaud;
        state.ResumeTiming();
    }
    stop = true;
    serving.join();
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

// The ratio needs the measured time, which Google Benchmark only knows after
// the run; a reporter adds it to the console line.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto floor = run.counters.find("floor_ms");
            if (floor == run.counters.end() || floor->second.value <= 0) continue;
            double measuredMs = run.GetAdjustedRealTime();  // in the benchmark's unit, ms
            std::printf("%s: end to end %.1f ms, wire + drains %.1f ms, ratio %.2f\n",
                        run.benchmark_name().c_str(), measuredMs, floor->second.value,
                        measuredMs / floor->second.value);
        }
    }
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
