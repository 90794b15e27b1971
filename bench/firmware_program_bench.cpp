// The firmware jobs on a 64 KiB image end to end: turbinectl over a
// pseudo-terminal against the simulated site paced at 115200 baud.
//
//   boot coff      the whole image, after "boot enter", in 128-byte chunks
//                  with the usual drain of three 10-ms reads before a frame
//   boot update    the same image onto a blank flash: every page written,
//                  with 1, 2, 4 and 8 radio frames of a buffer write in
//                  flight (--window), on a clean site and under two fault
//                  mixes of the radio (failed transmit statuses; statuses
//                  out of order and twice)
//   boot update    an image one page away from what the flash holds
//
// The update's goals are printed beside what was measured: the full update
// at the default window in at most 14 s with the line busy at least 80 %,
// and the one-page update at most 3 % of the full one.
//
// Each reports its wall time, the bytes on the serial line both ways, their
// wire time and how busy the line was (wire time over wall time).  A table of
// the three side by side follows the benchmark lines.
//
// boot coff also reports the least it could take: the wire time plus the
// drains (one per request, before its first frame; the request count is the
// reply count of the traffic report, -l), and a second floor that adds the waits
// the site itself imposes: the transmit status of every leading frame comes
// two radio hops after the frame, and every reply one hop up, the inverter's
// turnaround and one hop down after the last frame of its request.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "link/transmit_window.h"
#include "paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
constexpr double kDrainPerRequestMs = 3 * 10.0;
constexpr uint32_t kImageWords = 32 * 1024;  // 64 KiB, 128 pages
constexpr uint32_t kPageBytes = 512;
constexpr uint32_t kChangedPage = 77;  // of the image one page away
constexpr int kRunLimitMs = 600000;

// A COFF file with one 64 KiB program section at 0x1000.  With `changedPage`
// set, that page's bytes are inverted, so the file differs from the plain one
// in that page alone.
std::string writeImageFile(const std::string& name, int changedPage = -1) {
    std::vector<uint8_t> file(22 + 28 + 40, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        file[at] = static_cast<uint8_t>(v & 0xFF);
        file[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(2, 1);     // one section
    put16(20, 146);  // target ID
    put32(50 + 12, 0x1000);
    put32(50 + 16, kImageWords);
    put32(50 + 20, static_cast<uint32_t>(file.size()));
    for (uint32_t i = 0; i < kImageWords * 2; ++i) {
        uint8_t b = static_cast<uint8_t>(i * 31 + 7);
        if (static_cast<int>(i / kPageBytes) == changedPage) b = static_cast<uint8_t>(~b);
        file.push_back(b);
    }
    return writeTempFile(name, std::string(file.begin(), file.end()));
}

constexpr double kHopMs = SimSite::kDefaultHopMs;
constexpr double kTurnaroundMs = SimSite::kInverterTurnaroundUs / 1000.0;

// The first two figures of the "+zb=" report line: transmit frames answered
// by a status, and inverter replies received.
struct Traffic {
    int frames = 0;
    int replies = 0;
};

Traffic trafficOf(const std::string& out) {
    Traffic t;
    const size_t at = out.rfind("+zb=");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "+zb=%d,%d", &t.frames, &t.replies);
    return t;
}

// One turbinectl run against the paced site, with what it put on the line.
struct PacedRun {
    RunResult result;
    double wallMs = 0;
    uint64_t bytes = 0;
    double wireMs = 0;
};

PacedRun runPaced(PacedSite& site, const std::vector<std::string>& words) {
    std::vector<std::string> args = {"-D", site.devicePath(), "-l"};
    args.insert(args.end(), words.begin(), words.end());
    PacedRun run;
    const uint64_t before = site.bytesExchanged();
    const auto started = std::chrono::steady_clock::now();
    run.result = runTurbinectl(args, "", {}, kRunLimitMs);
    run.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    site.settle();
    run.bytes = site.bytesExchanged() - before;
    run.wireMs = site.wireMs(run.bytes);
    return run;
}

// Sums of the timed runs of one benchmark, reported as counters per run.
struct LineFigures {
    double wallMs = 0;
    double bytes = 0;
    double wireMs = 0;
    double frames = 0;

    void add(const PacedRun& run) {
        wallMs += run.wallMs;
        bytes += static_cast<double>(run.bytes);
        wireMs += run.wireMs;
        frames += trafficOf(run.result.out).frames;
    }
    void report(benchmark::State& state) const {
        const double runs = static_cast<double>(state.iterations());
        state.counters["line_bytes"] = bytes / runs;
        state.counters["wire_ms"] = wireMs / runs;
        state.counters["line_busy"] = wallMs > 0 ? wireMs / wallMs : 0;
        state.counters["frames"] = frames / runs;
    }
};

// "+ updated: N pages written": the run claimed the update and wrote N pages.
bool updatedWriting(const RunResult& r, uint32_t pages) {
    return r.status == 0 && r.out.find("+ updated: " + std::to_string(pages) + " pages written") !=
                                std::string::npos;
}

void BM_ProgramImageOverPacedPseudoTerminal(benchmark::State& state) {
    PacedSite site(kBaud);
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    const std::string image = writeImageFile("image64k.out");
    const RunResult entered = runTurbinectl({"-D", site.devicePath(), "boot", "enter"});
    bool failed = entered.out != "+ entered\n";

    LineFigures line;
    double drainMs = 0;
    double siteMs = 0;
    for (auto _ : state) {
        const PacedRun run = runPaced(site, {"boot", "coff", image});
        state.SetIterationTime(run.wallMs / 1000);
        if (run.result.status != 0 || run.result.out.find("+ sent 128 pages") == std::string::npos)
            failed = true;
        line.add(run);
        const Traffic traffic = trafficOf(run.result.out);
        // Under a frame window the drain comes before the first frame of a
        // request only, not before every frame.
        drainMs += traffic.replies * kDrainPerRequestMs;
        siteMs += (traffic.frames - traffic.replies) * 2 * kHopMs +
                  traffic.replies * (2 * kHopMs + kTurnaroundMs);
    }
    if (failed) state.SkipWithError("the image was not programmed");

    const double runs = static_cast<double>(state.iterations());
    line.report(state);
    state.counters["drain_ms"] = drainMs / runs;
    state.counters["floor_ms"] = (line.wireMs + drainMs) / runs;
    state.counters["site_ms"] = siteMs / runs;
}

// The radio's fault mixes of the blank-flash update (the first: none).  The
// seed is that of the run, so every run meets faults of its own.
constexpr const char* kRadioMixes[] = {"", "txfail=0.02", "status-reorder=0.2,status-dup=0.1"};
constexpr const char* kRadioMixNames[] = {"clean", "txfail 2%",
                                          "statuses reordered 20%, twice 10%"};

// Every run on a site of its own, so every run finds the flash blank.
// Arguments: the window, the fault mix.
void BM_UpdateOntoBlankFlash(benchmark::State& state) {
    const std::string image = writeImageFile("image64k.out");
    const std::string window = std::to_string(state.range(0));
    const std::string mix = kRadioMixes[state.range(1)];
    bool failed = false;
    LineFigures line;
    int seed = 1;
    for (auto _ : state) {
        PacedSite site(kBaud, mix.empty() ? "" : mix + ",seed=" + std::to_string(seed++));
        if (!site.ok()) {
            state.SkipWithError(site.failure().c_str());
            return;
        }
        const PacedRun run =
            runPaced(site, {"boot", "update", image, "--version", "7", "--window", window});
        state.SetIterationTime(run.wallMs / 1000);
        if (!updatedWriting(run.result, 128)) failed = true;
        line.add(run);
    }
    if (failed) state.SkipWithError("the blank flash was not updated");
    line.report(state);
}

// The site holds the plain image; the runs write the image with one page
// changed and the plain one again by turns, so each writes one page.
void BM_UpdateOnePageAway(benchmark::State& state) {
    PacedSite site(kBaud);
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    const std::string images[2] = {writeImageFile("image64k.out"),
                                   writeImageFile("image64k-page77.out", kChangedPage)};
    const PacedRun full = runPaced(site, {"boot", "update", images[0], "--version", "7"});
    bool failed = !updatedWriting(full.result, 128);

    LineFigures line;
    int turn = 1;
    for (auto _ : state) {
        const PacedRun run = runPaced(site, {"boot", "update", images[turn], "--version", "7"});
        state.SetIterationTime(run.wallMs / 1000);
        if (!updatedWriting(run.result, 1)) failed = true;
        line.add(run);
        turn = 1 - turn;
    }
    if (failed) state.SkipWithError("the one changed page was not the one update written");
    line.report(state);
}

// The three jobs side by side after the ratio lines of RatioReporter, and
// the one-page update as a share of the full one.
class FirmwareJobsReporter : public RatioReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.counters.count("line_bytes") == 0) continue;
            rows.push_back({jobOf(run), run.GetAdjustedRealTime(),
                            run.counters.at("line_bytes").value, run.counters.at("wire_ms").value,
                            run.counters.at("line_busy").value});
        }
    }
    void Finalize() override {
        RatioReporter::Finalize();
        if (rows.empty()) return;
        std::printf("\n%-58s %9s %9s %9s %6s\n", "64 KiB image, 115200 baud", "wall ms", "line B",
                    "wire ms", "busy");
        for (const Row& r : rows)
            std::printf("%-58s %9.0f %9.0f %9.0f %5.1f%%\n", r.job.c_str(), r.wallMs, r.bytes,
                        r.wireMs, 100 * r.busy);
        const Row* full = find(fullUpdateJob(kDefaultWindow, 0));
        const Row* onePage = find(kOnePageUpdate);
        if (full)
            std::printf(
                "full update, window %d: %.1f s (goal <= 14 s), line busy %.1f%% "
                "(goal >= 80%%)\n",
                kDefaultWindow, full->wallMs / 1000, 100 * full->busy);
        if (full && onePage && full->wallMs > 0)
            std::printf("one-page update: %.1f%% of the full update's wall time (goal <= 3%%)\n",
                        100 * onePage->wallMs / full->wallMs);
    }

  private:
    static constexpr const char* kOnePageUpdate = "boot update, one page differs";
    static constexpr int kDefaultWindow = static_cast<int>(TransmitWindow::kDefaultWindow);

    static std::string fullUpdateJob(int64_t window, int64_t mix) {
        return "boot update, blank flash, window " + std::to_string(window) +
               (mix == 0 ? "" : std::string(", ") + kRadioMixNames[mix]);
    }

    struct Row {
        std::string job;
        double wallMs, bytes, wireMs, busy;
    };
    static std::string jobOf(const Run& run) {
        const std::string benchmark = run.benchmark_name();
        if (benchmark.rfind("BM_UpdateOntoBlankFlash/", 0) == 0) {
            int window = 0;
            int mix = 0;
            std::sscanf(benchmark.c_str(), "BM_UpdateOntoBlankFlash/%d/%d", &window, &mix);
            return fullUpdateJob(window, mix);
        }
        static const std::pair<const char*, const char*> kJobs[] = {
            {"BM_ProgramImageOverPacedPseudoTerminal", "boot coff (after boot enter)"},
            {"BM_UpdateOnePageAway", kOnePageUpdate},
        };
        for (const auto& [name, job] : kJobs)
            if (benchmark.rfind(name, 0) == 0) return job;
        return benchmark;
    }
    const Row* find(const std::string& job) const {
        for (const Row& r : rows)
            if (r.job == job) return &r;
        return nullptr;
    }
    std::vector<Row> rows;
};

}  // namespace

// The time of a run is that of the turbinectl process alone (manual time):
// setting up a site and reading its counts afterwards are not counted.
BENCHMARK(BM_ProgramImageOverPacedPseudoTerminal)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(BM_UpdateOntoBlankFlash)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2)
    ->ArgsProduct({{1, 2, 4, 8}, {0}});
BENCHMARK(BM_UpdateOntoBlankFlash)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->ArgsProduct({{1, 2, 4, 8}, {1, 2}});
BENCHMARK(BM_UpdateOnePageAway)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FirmwareJobsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
