// What a watch poll costs beyond its exchange: the same status requests to
// the in-process simulated site, once bare and once inside `watch` with its
// table or JSON line and its CSV row, in the same process.  The simulated
// site runs on this thread and costs the same in both, so the difference of
// the two is the poll loop's own CPU and wall time per poll.  Also the JSON
// encoding throughput of a status record.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/record_writer.h"
#include "link/connection.h"
#include "monitor/status_handler.h"
#include "output/json_record_writer.h"
#include "protocol/exchange_result.h"
#include "watch/watch_command.h"
#include "watch/watch_row.h"

namespace {

constexpr int kPollsPerRound = 50;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

struct Cost {
    double cpu = 0;
    double wall = 0;
};

Cost operator+(Cost a, Cost b) {
    return Cost{a.cpu + b.cpu, a.wall + b.wall};
}

template <typename Work>
Cost measured(Work work) {
    const double cpu = processCpuSeconds();
    const double wall = wallSeconds();
    work();
    return Cost{processCpuSeconds() - cpu, wallSeconds() - wall};
}

// Standard output goes to /dev/null while the loop runs, as a watch writing
// into a pipe nobody reads slowly would.
class QuietStdout {
  public:
    QuietStdout() : saved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

  private:
    int saved;
};

// args: 0 the table on standard output, 1 JSON lines.
void BM_WatchPollBeyondTheExchange(benchmark::State& state) {
    const bool json = state.range(0) == 1;
    if (!connectDevice("sim", 0)) {
        state.SkipWithError("the simulated site did not connect");
        return;
    }
    char csvPath[] = "/tmp/turbinectl-watch-bench-XXXXXX";
    const int fd = mkstemp(csvPath);
    if (fd < 0) {
        state.SkipWithError("no temporary CSV file");
        return;
    }
    close(fd);
    unlink(csvPath);

    JsonRecordWriter jsonWriter(stdout);
    chooseRecordWriter(json ? &jsonWriter : nullptr);
    const std::string words =
        "-n 0 --count " + std::to_string(kPollsPerRound) + " --csv " + csvPath;
    Cost bare, watched;
    bool failed = false;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            bare = bare + measured([&] {
                       for (int i = 0; i < kPollsPerRound; ++i)
                           if (!requestStatus()) failed = true;
                   });
            watched = watched + measured([&] {
                          LineArgs args;
                          args.set(words.c_str());
                          if (watchCommand.run("watch", args) != CommandOutcome::Done)
                              failed = true;
                      });
        }
    }
    chooseRecordWriter(nullptr);
    unlink(csvPath);
    dropLink();
    if (failed) state.SkipWithError("a poll failed");

    const double polls = static_cast<double>(state.iterations()) * kPollsPerRound;
    state.counters["exchange_cpu_us"] = bare.cpu / polls * 1e6;
    state.counters["exchange_wall_us"] = bare.wall / polls * 1e6;
    state.counters["beyond_cpu_us"] = (watched.cpu - bare.cpu) / polls * 1e6;
    state.counters["beyond_wall_us"] = (watched.wall - bare.wall) / polls * 1e6;
}

// JSON lines of a status record per second, and their bytes per second.
void BM_StatusJsonEncoding(benchmark::State& state) {
    std::vector<uint8_t> payload(78);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 37 + 11);
    payload[2] = 0x9E;  // op version 310, little-endian
    payload[3] = 0x01;
    WatchPoll poll;
    poll.hostTime = 1765713600;
    poll.askedTurbine = 2;
    poll.answered = true;
    poll.reply =
        InverterReply{102, ByteView(payload.data(), static_cast<uint32_t>(payload.size()))};
    const Record record = watchRecord(poll);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string line = jsonRecordLine(record, poll.hostTime);
        bytes += line.size() + 1;
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_WatchPollBeyondTheExchange)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusJsonEncoding);

BENCHMARK_MAIN();
