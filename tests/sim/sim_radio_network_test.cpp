// The local radio module and the radio network as the workstation's serial
// line sees them.
#include <gtest/gtest.h>

#include "sim/sim_api_frame.h"
#include "site_driver.h"
#include "support/hex_bytes.h"

namespace {

constexpr uint64_t kTurbine1 = 0x0013A20040000101ull;
constexpr uint64_t kTurbine2 = 0x0013A20040000102ull;
constexpr uint64_t kAnemometer = 0x0013A20040A0E001ull;

std::vector<uint8_t> localAt(const char* command, const std::vector<uint8_t>& parameter = {}) {
    std::vector<uint8_t> f{0x08, 0x01, static_cast<uint8_t>(command[0]),
                           static_cast<uint8_t>(command[1])};
    for (uint8_t b : parameter) f.push_back(b);
    return f;
}

std::vector<uint8_t> remoteAt(uint64_t dest64, uint16_t dest16, const char* command,
                              const std::vector<uint8_t>& parameter = {}) {
    std::vector<uint8_t> f{0x17, 0x03};
    simAppendBig(f, dest64, 8);
    simAppendBig(f, dest16, 2);
    f.push_back(0);
    f.push_back(static_cast<uint8_t>(command[0]));
    f.push_back(static_cast<uint8_t>(command[1]));
    for (uint8_t b : parameter) f.push_back(b);
    return f;
}

std::string only(const std::vector<ReceivedFrame>& frames) {
    if (frames.size() != 1) return "frames: " + std::to_string(frames.size());
    return hexString(frames[0].data);
}

}  // namespace

TEST(SimLocalModule, AnswersAtCommandsWithStatusAndData) {
    SiteDriver d;
    struct Case {
        const char* command;
        std::vector<uint8_t> parameter;
        const char* answer;
    };
    const Case cases[] = {
        {"NI", {}, "88 01 4e 49 00 57 4f 52 4b 53 54 41 54 49 4f 4e"},  // "WORKSTATION"
        {"SH", {}, "88 01 53 48 00 00 13 a2 00"},
        {"SL", {}, "88 01 53 4c 00 40 00 00 01"},
        {"MY", {}, "88 01 4d 59 00 30 01"},
        {"my", {}, "88 01 6d 79 00 30 01"},
        {"NP", {}, "88 01 4e 50 00 00 48"},
        {"AI", {}, "88 01 41 49 00 00"},
        {"XX", {}, "88 01 58 58 02"},                  // unknown command
        {"MY", {0x12, 0x34}, "88 01 4d 59 03"},        // read-only
        {"PL", {5}, "88 01 50 4c 03"},                 // out of range
        {"NT", {0x00, 0x00, 0x50}, "88 01 4e 54 03"},  // too wide
        {"PL", {2}, "88 01 50 4c 00"},
        {"PL", {}, "88 01 50 4c 00 02"},  // the value just set
        {"NI", bytes("4e 4f 44 45 31 00"), "88 01 4e 49 00"},
        {"NI", {}, "88 01 4e 49 00 4e 4f 44 45 31"},  // "NODE1"
        {"NI", std::vector<uint8_t>(21, 'A'), "88 01 4e 49 03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(only(d.exchange(localAt(c.command, c.parameter), 50000)), c.answer) << c.command;
}

TEST(SimLocalModule, NodeDiscoveryAnswersOneRecordPerNodeInTurn) {
    SiteDriver d("turbines=2");
    auto frames = d.exchange({0x09, 0x01, 'N', 'D'}, 3000000);
    ASSERT_EQ(frames.size(), 3u);
    // 88 | id | N D | status | MY | SH SL | NI 00 | parent | role | status | profile | manufacturer
    // | DD
    EXPECT_EQ(
        hexString(frames[0].data),
        "88 01 4e 44 00 10 01 00 13 a2 00 40 00 01 01 54 55 52 42 49 4e 45 2d 31 00 ff fe 00 00 "
        "c1 05 10 1e 00 a7 00 01");
    EXPECT_EQ(hexString(frames[1].data).substr(0, 44),
              "88 01 4e 44 00 10 02 00 13 a2 00 40 00 01 02");
    EXPECT_EQ(
        hexString(frames[2].data),
        "88 01 4e 44 00 20 01 00 13 a2 00 40 a0 e0 01 41 4e 45 4d 4f 4d 45 54 45 52 00 10 01 02 00 "
        "c1 05 10 1e 00 a7 00 02");
    // Answers come one after another, each well within 600 ms of the last.
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GT(frames[i].atUs, frames[i - 1].atUs);
        EXPECT_LT(frames[i].atUs - frames[i - 1].atUs, 600000);
    }
    // With a node identifier only that node answers.
    std::vector<uint8_t> named{0x08, 0x01, 'N', 'D'};
    for (char c : std::string("ANEMOMETER")) named.push_back(static_cast<uint8_t>(c));
    auto one = d.exchange(named, 3000000);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].data[5], 0x20);
}

TEST(SimRadioNetwork, TransmitStatusReportsDeliveryByAddress) {
    SiteDriver d("turbines=2");
    // Not an inverter frame: an inverter ignores it (the anemometer answers it).
    const auto text = bytes("41");
    struct Case {
        const char* name;
        uint64_t dest64;
        uint16_t dest16;
        const char* status;
    };
    const Case cases[] = {
        {"coordinator by the all-zero address", 0, 0, "8b 07 10 01 00 00 00"},
        {"turbine 2 with its network address", kTurbine2, 0x1002, "8b 07 10 02 00 00 00"},
        {"turbine 2 needing address discovery", kTurbine2, 0xFFFE, "8b 07 10 02 00 00 01"},
        {"by network address alone", 0xFFFFFFFFFFFFFFFFull, 0x2001, "8b 07 20 01 00 00 00"},
        {"no such node", 0x0013A20040FFFFFFull, 0xFFFE, "8b 07 ff fd 00 21 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            only(framesOf(d.exchange(transmitRequest(7, c.dest64, c.dest16, text), 100000), 0x8B)),
            c.status)
            << c.name;
    // Frame id 0 asks for no status.
    EXPECT_TRUE(framesOf(d.exchange(transmitRequest(0, 0, 0, text), 100000), 0x8B).empty());
    // More than 72 data bytes do not fit a radio packet.
    EXPECT_EQ(only(d.exchange(transmitRequest(7, 0, 0, std::vector<uint8_t>(73, 0x41)), 100000)),
              "8b 07 ff fd 00 74 00");
}

TEST(SimRadioNetwork, RequestSplitOverTransmitFramesIsReassembledAndTheReplySplitAt72Bytes) {
    SiteDriver d;
    auto request = framedRequest(0x0500, 0, 5, {});
    // The tool splits long frames; split this one in the middle of the packet.
    std::vector<uint8_t> first(request.begin(), request.begin() + 6),
        rest(request.begin() + 6, request.end());
    d.send(transmitRequest(32, 0, 0, first));
    auto frames = d.exchange(transmitRequest(33, 0, 0, rest), 200000);

    auto statuses = framesOf(frames, 0x8B);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].data[1], 32);
    EXPECT_EQ(statuses[1].data[1], 33);

    auto packets = framesOf(frames, 0x90);
    ASSERT_EQ(packets.size(), 2u);
    for (const auto& p : packets) {
        EXPECT_EQ(hexString(std::vector<uint8_t>(p.data.begin(), p.data.begin() + 12)),
                  "90 00 13 a2 00 40 00 01 01 10 01 01");
        EXPECT_LE(p.data.size() - 12, 72u);
    }
    EXPECT_EQ(packets[0].data.size() - 12, 72u);

    auto replies = inverterReplies(frames);
    ASSERT_EQ(replies.size(), 1u);
    // Own address 101, service 10, kind 0x80 with the request's sequence, code 0500, no security.
    EXPECT_EQ(hexString(std::vector<uint8_t>(replies[0].begin(), replies[0].begin() + 9)),
              "65 00 00 0a 85 00 05 00 00");
    EXPECT_EQ(replies[0].size(), 9u + 78u);
}

TEST(SimRadioNetwork, RepliesTakeTheHopDelayAndPacedBytesTheirWireTime) {
    // hop 10 ms: the status returns after two hops, the reply after the
    // request's hop, the inverter's turnaround and one hop per packet.
    SiteDriver fast("hop=10");
    auto frames = fast.exchange(transmitRequest(32, 0, 0, framedRequest(0x0500, 0, 1, {})), 500000);
    const int64_t sent = 5000000;
    auto status = framesOf(frames, 0x8B);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].atUs - sent, 20000);
    auto packets = framesOf(frames, 0x90);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].atUs - sent, 10000 + SimSite::kInverterTurnaroundUs + 10000);
    EXPECT_EQ(packets[1].atUs - sent, 10000 + SimSite::kInverterTurnaroundUs + 20000);

    // At 9600 baud a byte takes 1041 us each way: the request's 33 bytes must
    // arrive before the module acts, and each answer byte leaves in turn.
    SiteDriver slow("hop=0,baud=9600");
    auto at = slow.exchange(localAt("SH"), 500000);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0].atUs - sent, 1041 * (8 + 13));
}

// turbinectl-sim does not look at the site for every byte: it wakes when
// nextHandOver says.  Reading only then, every frame must still be whole at
// the moment its last byte arrives, as a reader of every byte sees it, with
// far fewer wake-ups than bytes.
TEST(SimRadioNetwork, AReaderWakingAtTheHandOverMomentsGetsEveryFrameOnTime) {
    const std::vector<std::vector<uint8_t>> requests = {
        localAt("SH"), transmitRequest(32, 0, 0, framedRequest(0x0500, 0, 1, {}))};
    int wakes = 0;
    size_t bytes = 0;
    for (const auto& request : requests) {
        SCOPED_TRACE(hexString(request));
        SiteDriver everyByte("baud=115200");
        const std::vector<ReceivedFrame> expected = everyByte.exchange(request, 100000);
        ASSERT_FALSE(expected.empty());

        SiteDriver batched("baud=115200");
        batched.send(request);
        SimApiFrameParser parser;
        std::vector<ReceivedFrame> got;
        for (int64_t at = batched.now;;) {
            at = batched.site->nextHandOver(at, 1000);
            if (at > batched.now + 100000) break;
            ++wakes;
            uint8_t byte;
            while (batched.site->read(&byte, 1, at) == 1) {
                ++bytes;
                if (parser.feed(byte)) got.push_back({at, parser.frameData()});
            }
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].atUs, expected[i].atUs) << "frame " << i;
            EXPECT_EQ(got[i].data, expected[i].data) << "frame " << i;
        }
    }
    EXPECT_LT(wakes * 4, static_cast<int>(bytes)) << wakes << " wake-ups for " << bytes;
}

TEST(SimRadioNetwork, RemoteAtIsAnsweredByTheTargetModule) {
    SiteDriver d;
    EXPECT_EQ(only(d.exchange(remoteAt(kAnemometer, 0x2001, "NI"), 200000)),
              "97 03 00 13 a2 00 40 a0 e0 01 20 01 4e 49 00 41 4e 45 4d 4f 4d 45 54 45 52");
    EXPECT_EQ(only(d.exchange(remoteAt(kTurbine1, 0xFFFE, "MY"), 200000)),
              "97 03 00 13 a2 00 40 00 01 01 10 01 4d 59 00 10 01");
    EXPECT_EQ(only(d.exchange(remoteAt(kTurbine1, 0xFFFE, "QQ"), 200000)),
              "97 03 00 13 a2 00 40 00 01 01 10 01 51 51 02");
    // Nobody has the address: the remote command fails with status 4.
    EXPECT_EQ(only(d.exchange(remoteAt(kTurbine2, 0xFFFE, "NI"), 200000)),
              "97 03 00 13 a2 00 40 00 01 02 ff fe 4e 49 04");
}

TEST(SimRadioNetwork, CommissioningButtonMakesTheNodeAnnounceItself) {
    SiteDriver d;
    auto frames = d.exchange(remoteAt(kTurbine1, 0x1001, "CB", {1}), 300000);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].data[0], 0x97);
    // 95 | src64 | src16 | options | remote16 | remote64 | NI 00 | parent | role | event | profile
    // | manufacturer | DD
    EXPECT_EQ(hexString(frames[1].data),
              "95 00 13 a2 00 40 00 01 01 10 01 02 10 01 00 13 a2 00 40 00 01 01 "
              "54 55 52 42 49 4e 45 2d 31 00 ff fe 00 01 c1 05 10 1e 00 a7 00 01");

    d.site->announceNodes(d.now);
    auto announced = framesOf(d.run(1000000), 0x95);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1].data[9], 0x20);  // the anemometer's network address 2001
}

TEST(SimRadioNetwork, AHangUpDropsWhatIsInFlight) {
    SiteDriver d("hop=50");
    d.send(transmitRequest(32, 0, 0, framedRequest(0x0500, 0, 1, {})));
    d.run(10000);
    d.site->hangup();
    EXPECT_TRUE(d.run(1000000).empty());
    EXPECT_EQ(d.site->nextDue(), kSimNever);
}
