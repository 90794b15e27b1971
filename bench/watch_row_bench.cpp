// The tool's own cost per watch poll, without the radio: building the row of
// one answered status record as a table line, a CSV line and a JSON line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/csv_line.h"
#include "output/json_record_writer.h"
#include "watch/watch_row.h"

namespace {

// A 78-byte status record (op version 3.10) with every byte set, so every
// field has a value to format.
struct SampleAnswer {
    std::vector<uint8_t> payload;
    WatchPoll poll;

    SampleAnswer() : payload(78) {
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 37 + 11);
        payload[2] = 0x9E;  // op version 310 at offset 2, little-endian
        payload[3] = 0x01;
        poll.hostTime = 1765713600;
        poll.node = 2;
        poll.answered = true;
        poll.reply =
            InverterReply{102, ByteView(payload.data(), static_cast<uint32_t>(payload.size()))};
    }
};

void BM_WatchCsvLine(benchmark::State& state) {
    const SampleAnswer sample;
    for (auto _ : state) benchmark::DoNotOptimize(csvLine(watchCsvRow(watchRow(sample.poll))));
}
BENCHMARK(BM_WatchCsvLine);

void BM_WatchTableLine(benchmark::State& state) {
    const SampleAnswer sample;
    for (auto _ : state) benchmark::DoNotOptimize(watchTableLine(watchRow(sample.poll)));
}
BENCHMARK(BM_WatchTableLine);

void BM_WatchJsonLine(benchmark::State& state) {
    const SampleAnswer sample;
    for (auto _ : state)
        benchmark::DoNotOptimize(jsonRecordLine(watchRecord(sample.poll), sample.poll.hostTime));
}
BENCHMARK(BM_WatchJsonLine);

}  // namespace

BENCHMARK_MAIN();
