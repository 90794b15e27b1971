// Receive-stack figures: how fast the capture layer, frame assembler and
// dispatcher take a stream of radio packets apart, and how soon RadioLink::wait
// returns once the last byte of an answer is on the line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "link/api_frame_assembler.h"
#include "link/api_frame_dispatcher.h"
#include "link/capture_layer.h"
#include "link/connection.h"
#include "link/link.h"
#include "support/pseudo_terminal.h"

namespace {

std::vector<uint8_t> apiFrame(const std::vector<uint8_t>& frameData) {
    std::vector<uint8_t> out{0x7E, static_cast<uint8_t>(frameData.size() >> 8),
                             static_cast<uint8_t>(frameData.size())};
    uint8_t sum = 0;
    for (uint8_t b : frameData) {
        sum = static_cast<uint8_t>(sum + b);
        out.push_back(b);
    }
    out.push_back(static_cast<uint8_t>(0xFF - sum));
    return out;
}

// A receive packet (0x90) from turbine 1 carrying a framed inverter reply of
// `payload` bytes, as a status answer arrives.
std::vector<uint8_t> receivePacket(size_t payload, uint8_t seed) {
    std::vector<uint8_t> data{0x90, 0x00, 0x13, 0xA2, 0x00, 0x40, 0x00,
                              0x01, 0x01, 0x10, 0x01, 0x01, 0x10, 0x01};
    for (size_t i = 0; i < payload; ++i) data.push_back(static_cast<uint8_t>(seed + i * 13));
    data.push_back(0x10);
    data.push_back(0x03);
    return apiFrame(data);
}

// Counts the radio data that reaches the top of the stack.
class CountingLayer : public LayerBase {
  public:
    void receive(const ByteView& data) override { bytes += data.length; }
    bool isDisposable() override { return false; }
    uint64_t bytes = 0;
};

void ReceiveStackThroughput(benchmark::State& state) {
    // A stream of 256 packets of mixed sizes (24 to 72 radio data bytes: a
    // framed reply of 20 to 68), with a transmit status after every packet,
    // as a busy exchange produces.
    std::vector<uint8_t> stream;
    for (int i = 0; i < 256; ++i) {
        auto packet = receivePacket(20 + static_cast<size_t>(i * 7) % 49, static_cast<uint8_t>(i));
        stream.insert(stream.end(), packet.begin(), packet.end());
        auto status = apiFrame({0x8B, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00});
        stream.insert(stream.end(), status.begin(), status.end());
    }

    RadioLink link;
    CaptureLayer& capture = link.capture;
    ApiFrameAssembler& assembler = link.assembler;
    ApiFrameDispatcher& dispatcher = link.dispatcher;
    CountingLayer top;
    capture.switchUpper();
    assembler.switchUpper();
    dispatcher.setUpper(&top);

    for (auto _ : state) {
        // The port hands the stack chunks of at most 512 bytes.
        for (size_t at = 0; at < stream.size(); at += 512) {
            size_t n = std::min<size_t>(512, stream.size() - at);
            capture.receive(ByteView(stream.data() + at, static_cast<uint32_t>(n)));
        }
        capture.clear();  // a flush empties the capture between exchanges
    }
    benchmark::DoNotOptimize(top.bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
    dispatcher.setUpper(nullptr);
    dispatcher.switchUpper();
}
BENCHMARK(ReceiveStackThroughput);

// From the moment the device side has written the answer's last byte to the
// moment RadioLink::wait returns true.
void WaitLatencyAfterLastByte(benchmark::State& state) {
    PseudoTerminal pty;
    RadioLink link;
    if (!pty.ok() || !connectDevice(link, pty.slavePath().c_str(), 115200)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const std::vector<uint8_t> answer = apiFrame({0x88, 0x01, 0x4E, 0x49, 0x00, 'W', 'O', 'R', 'K',
                                                  'S', 'T', 'A', 'T', 'I', 'O', 'N', 0x00});
    using Clock = std::chrono::steady_clock;
    std::binary_semaphore go(0);
    std::atomic<bool> stop{false};
    std::atomic<Clock::rep> writtenAt{0};
    std::thread device([&] {
        for (;;) {
            go.acquire();
            if (stop) return;
            // Let the waiter settle into its poll first.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pty.write(answer);
            writtenAt = Clock::now().time_since_epoch().count();
        }
    });

    std::vector<double> latencies;
    for (auto _ : state) {
        link.capture.reset();
        link.port->layer->reset();
        writtenAt = 0;
        go.release();
        bool replied = link.wait(1000);
        auto returned = Clock::now().time_since_epoch().count();
        // The writer notes its time just after write() returns, which may be a
        // moment after the reader already woke; never count that as negative.
        while (writtenAt == 0) std::this_thread::yield();
        Clock::rep ticks = std::max<Clock::rep>(0, returned - writtenAt.load());
        double seconds = std::chrono::duration<double>(Clock::duration(ticks)).count();
        if (!replied) {
            state.SkipWithError("no reply signal");
            break;
        }
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    stop = true;
    go.release();
    device.join();
    link.drop();

    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
        state.counters["p90_us"] = latencies[latencies.size() * 9 / 10] * 1e6;
        state.counters["max_us"] = latencies.back() * 1e6;
    }
}
BENCHMARK(WaitLatencyAfterLastByte)->UseManualTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
