#include "link/api_frame_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_test_state.h"
#include "support/hex_bytes.h"

namespace {

// Stands below the dispatcher and counts the reply signals it sends.
class SignalCounter : public LayerBase {
  public:
    void receive(const ByteView&) override {}
    void control(int signal) override {
        if (signal == ReplyComplete) ++replies;
    }
    bool isDisposable() override { return false; }
    int replies = 0;
};

struct NodeRecord {
    uint32_t high, low;
    uint16_t network;
    std::string name;
    uint32_t type;
};

class RecordingListener : public NodeListener {
  public:
    bool onNode(uint32_t high, uint32_t low, uint16_t network, const char* name,
                uint32_t type) override {
        nodes.push_back({high, low, network, name, type});
        return true;
    }
    std::vector<NodeRecord> nodes;
};

class ApiFrameDispatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        below.setUpper(&dispatcher);
        below.switchUpper();
        dispatcher.setUpper(&top);
    }
    void deliver(const std::string& hex) {
        const auto frame = bytes(hex);
        dispatcher.receive(viewOf(frame));
    }

    SignalCounter below;
    ApiFrameDispatcher dispatcher;
    RecordingLayer top;
    RecordingListener listener;
};

TEST_F(ApiFrameDispatcherTest, TransmitStatusStatistics) {
    struct Case {
        const char* frame;
        uint32_t count, retries, failures, lastDelivery, discoveries, lastDiscovery;
    };
    // Cumulative: each row shows the figures after its frame.
    const Case cases[] = {
        {"8b 01 10 01 00 00 00", 1, 0, 0, 0, 0, 0},
        {"8b 02 10 01 02 21 00", 2, 2, 1, 0x21, 0, 0},
        {"8b 03 10 01 01 00 02", 3, 3, 1, 0x21, 1, 2},
        {"8b 04 10 01 00 24 01", 4, 3, 2, 0x24, 2, 1},
        {"8b 05 10 01 03", 4, 3, 2, 0x24, 2, 1},  // cut short: no counter changes
        {"8b", 4, 3, 2, 0x24, 2, 1},
    };
    for (const Case& c : cases) {
        deliver(c.frame);
        EXPECT_EQ(dispatcher.txStatusCount, c.count) << c.frame;
        EXPECT_EQ(dispatcher.retryTotal, c.retries) << c.frame;
        EXPECT_EQ(dispatcher.deliveryFailures, c.failures) << c.frame;
        EXPECT_EQ(dispatcher.lastDeliveryStatus, c.lastDelivery) << c.frame;
        EXPECT_EQ(dispatcher.discoveryCount, c.discoveries) << c.frame;
        EXPECT_EQ(dispatcher.lastDiscoveryStatus, c.lastDiscovery) << c.frame;
    }
    EXPECT_EQ(below.replies, 0);  // nobody awaited a status
}

TEST_F(ApiFrameDispatcherTest, AwaitedTransmitStatusEndsTheWaitOnceEvenWhenCutShort) {
    dispatcher.awaitingTxStatus = true;
    deliver("8b 01");
    EXPECT_EQ(below.replies, 1);
    EXPECT_FALSE(dispatcher.awaitingTxStatus);
    deliver("8b 02 10 01 00 00 00");
    EXPECT_EQ(below.replies, 1);
    EXPECT_EQ(dispatcher.txStatusCount, 1u);
}

TEST_F(ApiFrameDispatcherTest, ReceivePacketDataGoesUpWithoutSignal) {
    deliver("90 00 13 a2 00 40 00 01 01 10 01 01 10 01 aa 10 03");
    deliver("90 00 13 a2 00 40 00 01 01 10 01 01");  // no data byte: ignored
    deliver("90 00 13");                             // cut inside the address
    ASSERT_EQ(top.received.size(), 1u);
    EXPECT_EQ(hexString(top.received[0]), "10 01 aa 10 03");
    EXPECT_EQ(below.replies, 0);
    EXPECT_EQ(dispatcher.lastApiId, 0x90u);
}

TEST_F(ApiFrameDispatcherTest, AnswersAreKeptAndEndTheWait) {
    struct Case {
        const char* frame;
        uint32_t api;
        const char* kept;
    };
    const Case cases[] = {
        {"88 01 4e 49 00 57 53 00", 0x88, "4e 49 00 57 53 00"},
        {"97 03 00 13 a2 00 40 00 01 01 10 01 4e 49 00 54", 0x97, "4e 49 00 54"},
        {"88 01 4e 44 00 30 01", 0x88, "4e 44 00 30 01"},  // ND without a listener
        {"a0 07 01 02", 0xa0, "01 02"},                    // unknown: an answer too
        {"95 00 13 a2 00", 0x95, "00 13 a2 00"},
    };
    int replies = 0;
    for (const Case& c : cases) {
        deliver(c.frame);
        EXPECT_EQ(dispatcher.lastApiId, c.api);
        EXPECT_EQ(hexString(dispatcher.lastFrame()), c.kept) << c.frame;
        EXPECT_EQ(below.replies, ++replies) << c.frame;
    }
    dispatcher.awaitingTxStatus = true;
    dispatcher.reset();
    EXPECT_EQ(dispatcher.lastApiId, 0u);
    EXPECT_EQ(dispatcher.lastFrame().length, 0u);
    EXPECT_FALSE(dispatcher.awaitingTxStatus);
}

TEST_F(ApiFrameDispatcherTest, NodeDiscoveryAnswersGoToTheListener) {
    dispatcher.listener = &listener;
    // network 1001, 0013A200 40000101, "TURBINE-1", parent FFFE, type 0, status 0,
    // profile C105, manufacturer 101E, device type identifier 00030000
    deliver(
        "88 01 4e 44 00 10 01 00 13 a2 00 40 00 01 01 54 55 52 42 49 4e 45 2d 31 00"
        " ff fe 00 00 c1 05 10 1e 00 03 00 00");
    // lower-case command letters, no device type identifier
    deliver("88 01 6e 64 00 20 01 00 13 a2 00 40 a0 e0 01 41 00 ff fe 01 00 c1 05 10 1e");
    ASSERT_EQ(listener.nodes.size(), 2u);
    EXPECT_EQ(listener.nodes[0].high, 0x0013A200u);
    EXPECT_EQ(listener.nodes[0].low, 0x40000101u);
    EXPECT_EQ(listener.nodes[0].network, 0x1001);
    EXPECT_EQ(listener.nodes[0].name, "TURBINE-1");
    EXPECT_EQ(listener.nodes[0].type, 0x00030000u);
    EXPECT_EQ(listener.nodes[1].name, "A");
    EXPECT_EQ(listener.nodes[1].type, 0xFFFFFFFFu);
    EXPECT_EQ(below.replies, 2);
}

TEST_F(ApiFrameDispatcherTest, RejectedOrCutShortNodeRecordsAreOrdinaryAnswers) {
    dispatcher.listener = &listener;
    const char* frames[] = {
        "88 01 4e 44 01 10 01 00 13 a2 00 40 00 01 01 41 00 ff fe",  // status 1
        "88 01 4e 49 00 10 01 00 13 a2 00 40 00 01 01 41 00 ff fe",  // NI, not ND
        "88 01 4e 44 00 10 01 00 13 a2",                             // cut in the address
        "88 01 4e 44 00 10 01 00 13 a2 00 40 00 01 01 41 42",        // name without its 0
        "88 01 4e 44 00 10 01 00 13 a2 00 40 00 01 01 41 00",        // nothing after the name
        "95 00 13 a2 00 40 00 01 01 10 01 02 ff fe 00 13 a2",        // 0x95 cut short
    };
    int replies = 0;
    for (const char* frame : frames) {
        deliver(frame);
        EXPECT_EQ(below.replies, ++replies) << frame;
        EXPECT_GT(dispatcher.lastFrame().length, 0u) << frame;
    }
    EXPECT_TRUE(listener.nodes.empty());
}

TEST_F(ApiFrameDispatcherTest, NodeIdentificationGoesToTheListenerWithLongNamesCut) {
    dispatcher.listener = &listener;
    // source 0013A200 4000 0102, 1002, options 02, remote 1002, remote 64, name of
    // 30 characters, parent FFFE, type 1, event 1, profile C105, manufacturer 101E
    std::string frame = "95 00 13 a2 00 40 00 01 02 10 02 02 10 02 00 13 a2 00 40 00 01 02";
    for (int i = 0; i < 30; ++i) frame += " 4e";
    frame += " 00 ff fe 01 01 c1 05 10 1e 00 00 00 07";
    deliver(frame);
    ASSERT_EQ(listener.nodes.size(), 1u);
    EXPECT_EQ(listener.nodes[0].low, 0x40000102u);
    EXPECT_EQ(listener.nodes[0].network, 0x1002);
    EXPECT_EQ(listener.nodes[0].name, std::string(23, 'N'));
    EXPECT_EQ(listener.nodes[0].type, 7u);
    EXPECT_EQ(below.replies, 1);
}

}  // namespace
