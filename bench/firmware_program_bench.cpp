// "boot coff" of a 64 KiB image end to end: turbinectl over a pseudo-terminal
// against the simulated site paced at 115200 baud.  Reports the time of the
// whole run next to the least it could take: the wire time of the bytes
// exchanged plus the waits the protocol mandates.  Every transmit frame is
// preceded by a link flush that drains for three read time-outs of 10 ms, and
// a 128-byte chunk needs three frames, so the drains dominate the floor; the
// frame count is the transmit-status count of the traffic report (-l).
//
// A second floor adds the waits the site itself imposes and the tool must sit
// through: the transmit status of every leading frame comes two radio hops
// after the frame, and every reply one hop up, the inverter's turnaround and
// one hop down after the last frame of its request.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "paced_site.h"
#include "support/program_runner.h"

namespace {

constexpr int kBaud = 115200;
constexpr double kDrainPerFrameMs = 3 * 10.0;
constexpr uint32_t kImageWords = 32 * 1024;  // 64 KiB, 128 pages

// A COFF file with one 64 KiB program section at 0x1000.
std::string writeImageFile() {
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
    for (uint32_t i = 0; i < kImageWords * 2; ++i) file.push_back(static_cast<uint8_t>(i * 31 + 7));
    return writeTempFile("image64k.out", std::string(file.begin(), file.end()));
}

constexpr double kHopMs = 2.0;  // the site's default per-hop delay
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

void BM_ProgramImageOverPacedPseudoTerminal(benchmark::State& state) {
    PacedSite site(kBaud);
    if (!site.ok()) {
        state.SkipWithError(site.failure().c_str());
        return;
    }
    const std::string image = writeImageFile();
    const RunResult entered = runTurbinectl({"-D", site.devicePath(), "boot", "enter"});
    bool failed = entered.out != "+ entered\n";

    double wireMs = 0;
    double drainMs = 0;
    double siteMs = 0;
    for (auto _ : state) {
        const uint64_t before = site.bytesExchanged();
        const RunResult r =
            runTurbinectl({"-D", site.devicePath(), "-l", "boot", "coff", image}, "", {}, 600000);
        state.PauseTiming();
        if (r.status != 0 || r.out.find("+ sent 128 pages") == std::string::npos) failed = true;
        site.settle();
        wireMs += site.wireMs(site.bytesExchanged() - before);
        const Traffic traffic = trafficOf(r.out);
        drainMs += traffic.frames * kDrainPerFrameMs;
        siteMs += (traffic.frames - traffic.replies) * 2 * kHopMs +
                  traffic.replies * (2 * kHopMs + kTurnaroundMs);
        state.ResumeTiming();
    }
    if (failed) state.SkipWithError("the image was not programmed");

    const double runs = static_cast<double>(state.iterations());
    state.counters["wire_ms"] = wireMs / runs;
    state.counters["drain_ms"] = drainMs / runs;
    state.counters["floor_ms"] = (wireMs + drainMs) / runs;
    state.counters["site_ms"] = siteMs / runs;
}

}  // namespace

BENCHMARK(BM_ProgramImageOverPacedPseudoTerminal)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char** argv) {
    return runWithRatioReporter(argc, argv);
}
