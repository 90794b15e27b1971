#include <gtest/gtest.h>

#include <vector>

#include "link/protocol_layer.h"
#include "link/stream.h"
#include "link_test_state.h"
#include "support/hex_bytes.h"

namespace {

class PassLayer : public LayerBase {
  public:
    void receive(const ByteView& data) override { passUp(data); }
};

// Counts its destruction, to show which replaced upper layers are destroyed.
class DisposableLayer : public LayerBase {
  public:
    explicit DisposableLayer(int& counter) : destroyed(counter) {}
    ~DisposableLayer() override { ++destroyed; }
    void receive(const ByteView&) override {}
    int& destroyed;
};

// A stream that returns scripted read results: the unit under test is the
// StreamLayer's poll, not a device.
class ScriptedStream : public StreamLayer {
  public:
    int read(uint8_t* buffer, int max) override {
        if (results.empty()) return 0;
        std::vector<uint8_t> next = results.front();
        results.erase(results.begin());
        if (next.empty()) return error;
        int n = static_cast<int>(next.size()) < max ? static_cast<int>(next.size()) : max;
        std::copy(next.begin(), next.begin() + n, buffer);
        lastMax = max;
        return n;
    }
    int write(const uint8_t*, int count) override { return count; }
    bool isDisposable() override { return false; }

    std::vector<std::vector<uint8_t>> results;  // an empty entry stands for a read error
    int error = -5;
    int lastMax = 0;
};

TEST(LayerSwitching, PendingUpperIsInstalledAtTheNextHandOverAndStartsClean) {
    PassLayer layer;
    RecordingLayer top;
    layer.setUpper(&top);
    EXPECT_EQ(layer.upper, nullptr);
    EXPECT_EQ(top.resets, 0);

    layer.receive(ByteView(bytes("01 02").data(), 2));
    EXPECT_EQ(layer.upper, &top);
    EXPECT_EQ(top.lower, &layer);
    EXPECT_EQ(top.resets, 1);
    ASSERT_EQ(top.received.size(), 1u);

    // The same layer again causes no reset.
    layer.setUpper(&top);
    layer.receive(ByteView(bytes("03").data(), 1));
    EXPECT_EQ(top.resets, 1);
    EXPECT_EQ(top.received.size(), 2u);
}

TEST(LayerSwitching, SwitchingBackAndForthKeepsProgramLifetimeLayersAndResetsEach) {
    PassLayer layer;
    RecordingLayer first, second;
    const auto data = bytes("aa");
    layer.setUpper(&first);
    layer.receive(viewOf(data));
    layer.setUpper(&second);
    layer.receive(viewOf(data));
    layer.setUpper(&first);
    layer.receive(viewOf(data));
    EXPECT_EQ(first.resets, 2);
    EXPECT_EQ(second.resets, 1);
    EXPECT_EQ(first.received.size(), 2u);
    EXPECT_EQ(second.received.size(), 1u);
}

TEST(LayerSwitching, OnlyADisposableUpperIsDestroyedWhenReplaced) {
    int destroyed = 0;
    PassLayer layer;
    layer.setUpper(new DisposableLayer(destroyed));
    layer.switchUpper();
    RecordingLayer keeper;
    layer.setUpper(&keeper);
    layer.switchUpper();
    EXPECT_EQ(destroyed, 1);
    layer.setUpper(nullptr);
    layer.switchUpper();
    EXPECT_EQ(layer.upper, nullptr);
    EXPECT_EQ(keeper.resets, 1);
}

TEST(LayerSwitching, ResetReachesTheUpperLayerOrIsTrueWithoutOne) {
    PassLayer layer;
    EXPECT_TRUE(layer.reset());
    RecordingLayer top;
    layer.setUpper(&top);
    layer.switchUpper();
    EXPECT_TRUE(layer.reset());
    EXPECT_EQ(top.resets, 2);  // one for the switch, one for the reset
}

TEST(StreamLayerPoll, ReturnsOneWhenIdleNegativeOnErrorAndZeroAfterHandingUp) {
    ScriptedStream stream;
    RecordingLayer top;
    stream.setUpper(&top);
    stream.results = {{}, bytes("7e 00 01")};

    EXPECT_EQ(stream.poll(), -5);
    EXPECT_EQ(stream.poll(), 0);
    EXPECT_EQ(stream.lastMax, 512);
    ASSERT_EQ(top.received.size(), 1u);
    EXPECT_EQ(hexString(top.received[0]), "7e 00 01");
    EXPECT_EQ(stream.poll(), 1);
    EXPECT_EQ(top.received.size(), 1u);
}

TEST(StreamLayerPoll, ReplySignalFromTheTopLatchesUntilTheStreamIsReset) {
    ScriptedStream stream;
    RecordingLayer top;
    top.replyOnReceive = true;
    // The middle layer passes the signal down like every concrete layer.
    struct SignalPasser : PassLayer {
        void control(int signal) override {
            if (lower) lower->control(signal);
        }
    } passer;
    stream.setUpper(&passer);
    passer.setUpper(&top);
    stream.results = {bytes("01")};

    EXPECT_FALSE(stream.replied);
    EXPECT_EQ(stream.poll(), 0);
    EXPECT_TRUE(stream.replied);
    EXPECT_EQ(stream.poll(), 1);  // nothing more arrives: the latch stays set
    EXPECT_TRUE(stream.replied);
    stream.reset();
    EXPECT_FALSE(stream.replied);
    EXPECT_EQ(top.resets, 1);  // the stream's reset does not reach the layers above
}

}  // namespace
