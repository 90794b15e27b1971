#pragma once
// Shared by the end-to-end benchmarks: the simulated site served on a
// pseudo-terminal with its serial line paced at a baud rate, and a console
// reporter that sets the measured time of a run against the least it could
// take.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "sim/sim_options.h"
#include "sim/sim_pty_server.h"

// turbinectl-sim's pseudo-terminal server on a thread of its own.  The site
// lives on that thread; its byte counts are copied out between two of its
// steps.
class PacedSite {
  public:
    // `faults`: more site options ("txfail=0.02,seed=3"), empty for none.
    explicit PacedSite(int baud, const std::string& faults = "")
        : baud_(baud), server(options(baud, faults)) {
        if (!parsed) return;
        if (!server.open(error)) return;
        serving = std::thread([this] {
            server.serve(
                [this] {
                    bytesIn.store(server.site.bytesFromWorkstation);
                    bytesOut.store(server.site.bytesToWorkstation);
                    return !stop.load();
                },
                nullptr);
        });
        running = true;
    }
    ~PacedSite() {
        stop = true;
        if (serving.joinable()) serving.join();
    }

    bool ok() const { return running; }
    const std::string& failure() const { return error; }
    std::string devicePath() const { return server.slavePath(); }

    // Bytes exchanged on the serial line so far, both directions.
    uint64_t bytesExchanged() const { return bytesIn.load() + bytesOut.load(); }
    // Lets the server thread publish the counts of the run that just ended.
    void settle() const { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }
    // Time the line needs for that many bytes (10 bits a byte).
    double wireMs(uint64_t bytes) const {
        return static_cast<double>(bytes) * 10.0 * 1000.0 / baud_;
    }

  private:
    SimOptions options(int baud, const std::string& faults) {
        SimOptions o;
        parsed =
            o.parse("baud=" + std::to_string(baud) + (faults.empty() ? "" : "," + faults), error);
        return o;
    }

    int baud_;
    bool parsed = false;
    bool running = false;
    std::string error;
    SimPtyServer server;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytesIn{0}, bytesOut{0};
    std::thread serving;
};

// Prints, after each benchmark that has a "floor_ms" counter, its measured
// time next to that floor and the ratio; with a "site_ms" counter also the
// floor plus the simulated site's own waits.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto floor = run.counters.find("floor_ms");
            if (floor == run.counters.end() || floor->second.value <= 0) continue;
            const double measuredMs = run.GetAdjustedRealTime();  // the benchmark's unit is ms
            std::printf("%s: end to end %.1f ms, wire + drains %.1f ms, ratio %.2f\n",
                        run.benchmark_name().c_str(), measuredMs, floor->second.value,
                        measuredMs / floor->second.value);
            auto site = run.counters.find("site_ms");
            if (site == run.counters.end()) continue;
            const double withSite = floor->second.value + site->second.value;
            std::printf("%s: with the site's hop and turnaround waits %.1f ms, ratio %.2f\n",
                        run.benchmark_name().c_str(), withSite, measuredMs / withSite);
        }
    }
};

inline int runWithRatioReporter(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
