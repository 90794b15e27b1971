#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "link/link.h"
#include "link/radio_link.h"
#include "link/stream.h"

namespace {

// A port that records the read time-out of every read and hands over the
// chunks it was given, one per read, then nothing.
class ScriptedPort : public StreamLayer, public SerialPort {
  public:
    void setReadTimeout(int ms) override { timeoutMs = ms; }
    int read(uint8_t* buffer, int max) override {
        reads.push_back(timeoutMs);
        if (chunks.empty()) return 0;
        const std::vector<uint8_t> chunk = chunks.front();
        chunks.pop_front();
        const int n = static_cast<int>(chunk.size()) < max ? static_cast<int>(chunk.size()) : max;
        for (int i = 0; i < n; ++i) buffer[i] = chunk[static_cast<size_t>(i)];
        return n;
    }
    using Stream::write;
    int write(const uint8_t*, int count) override { return count; }

    std::deque<std::vector<uint8_t>> chunks;
    std::vector<int> reads;  // the read time-out of each read, in order
    int timeoutMs = -1;
};

struct DrainCase {
    int ms;
    int chunks;              // chunks waiting on the line
    std::vector<int> reads;  // the reads the drain makes, by their time-outs
};

// 0 reads what has arrived without waiting; N waits up to N ms in reads of at
// most 10 ms and stops with the first read that brings something.
TEST(LinkDrain, ReadsAsLongAsTheDrainAsksAndStopsAtTheFirstData) {
    const DrainCase cases[] = {
        {0, 0, {0}},           {0, 2, {0}},
        {5, 0, {5}},           {10, 0, {10}},
        {30, 0, {10, 10, 10}}, {25, 0, {10, 10, 10}},
        {30, 1, {10}},         {1000, 0, std::vector<int>(100, 10)},
    };
    for (const DrainCase& c : cases) {
        auto* port = new ScriptedPort;
        for (int i = 0; i < c.chunks; ++i) port->chunks.push_back({0x7E, 0x00});
        Link link(port, port);
        link.drain(c.ms);
        EXPECT_EQ(port->reads, c.reads) << "drain " << c.ms << " with " << c.chunks << " chunks";
    }
}

// A flush without a drain of its own takes the run's; with verbosity on it
// says what the drain took in.
TEST(LinkDrain, FlushTakesTheRunsDrainAndSaysWhatItTookIn) {
    RadioLink radio;
    auto* port = new ScriptedPort;
    radio.attach(std::make_unique<Link>(port, port));

    radio.flush();
    EXPECT_EQ(port->reads, std::vector<int>{0});
    radio.drainMs = 20;
    port->reads.clear();
    radio.flush();
    EXPECT_EQ(port->reads, (std::vector<int>{10, 10}));
    port->reads.clear();
    radio.flush(0);
    EXPECT_EQ(port->reads, std::vector<int>{0});

    port->chunks.push_back({0x01, 0x02, 0x03});
    testing::internal::CaptureStderr();
    radio.flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "quiet without verbosity";
    radio.verbosity = 1;
    port->chunks.push_back({0x01, 0x02, 0x03});
    testing::internal::CaptureStderr();
    radio.flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "turbinectl: drained 3 bytes before the next frame\n");
    testing::internal::CaptureStderr();
    radio.flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing drained, nothing said";
}

}  // namespace
