#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inverter_frames.h"
#include "layer_fixture.h"
#include "protocol/packet_interfaces.h"

namespace {

using FramedStack = InterfaceStack<FramedPacketInterface, PacketDecoder>;

std::vector<uint8_t> concat(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Yields one part more than there are cuts. Cuts must ascend and stay within the size, since each
// part runs from the previous cut to the next: {3, 9} gives bytes 0 to 2, bytes 3 to 8, and the
// rest.
std::vector<std::vector<uint8_t>> split(const std::vector<uint8_t>& bytes,
                                        const std::vector<size_t>& cuts) {
    std::vector<std::vector<uint8_t>> parts;
    size_t from = 0;
    for (size_t cut : cuts) {
        parts.emplace_back(bytes.begin() + from, bytes.begin() + cut);
        from = cut;
    }
    parts.emplace_back(bytes.begin() + from, bytes.end());
    return parts;
}

// A payload byte chosen so that the packet's CRC holds a 0x10.
std::vector<uint8_t> packetWithCrcByte10() {
    // The search tries each first payload byte until either CRC byte is 0x10. An empty result
    // means that none fitted, so the caller asserts on it before indexing.
    for (int b = 0; b < 256; ++b) {
        auto p = withCrc(packetBytes(0x65, 10, 0x80, 0x0500, 0, {static_cast<uint8_t>(b), 0x10}));
        if (p[p.size() - 2] == 0x10 || p[p.size() - 1] == 0x10) return p;
    }
    return {};
}

class PacketDecoderTest : public ::testing::Test {
  protected:
    // The decoder reads the run's verbosity, as a session wires it.
    void SetUp() override { stack.decoder.verbosity = &verbosity; }

    // What the decoder reports goes to standard error; standard output may
    // be a backup file and must stay empty.
    std::string feedCapturing(const std::vector<std::vector<uint8_t>>& radioPackets) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (auto& p : radioPackets) stack.feed(p);
        fflush(stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        // Fetching the text also ends the capture, which has to happen before the next call can
        // start a new one.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return err;
    }

    FramedStack stack;
    uint32_t verbosity = 0;
};

// The packet is the unescaped form the decoder should hold, while radioPackets is the wire form
// cut into deliveries. The signal is expected with the last delivery and not before.
struct GoodFrameCase {
    const char* name;
    std::vector<uint8_t> packet;  // with CRC
    std::vector<std::vector<uint8_t>> radioPackets;
    std::vector<uint8_t> payload;
};

TEST_F(PacketDecoderTest, DecodesEveryFramingOfAValidPacketOnceWhenItsEndArrives) {
    auto plain = withCrc(packetBytes(0x123456, 10, 0x80 | 17, 0x0300, 0, {0x01, 0x02, 0x03, 0x04}));
    // The address, code, sequence and payload are all built from 0x10, so doubling is exercised in
    // the header as well as in the payload. The fifth byte is 0x90: kind 0x80 with sequence 0x10.
    auto escaped = withCrc(packetBytes(0x101010, 10, 0x80 | 0x10, 0x1010, 0, {0x10, 0x10}));
    auto crc10 = packetWithCrcByte10();
    ASSERT_FALSE(crc10.empty());
    auto plainWire = framed(plain);
    auto escapedWire = framed(escaped);
    // 10 02 is accepted as a start as well.
    auto altStart = framed(plain);
    altStart[1] = 0x02;
    // 10 05 inside the frame disappears; noise before the start is ignored.
    auto withNoise = concat({bytes("33 10 05 44"), plainWire});
    // Offset 10 skips four noise bytes, the two-byte start and four header bytes, so the extra
    // pair lands just before the sequence byte.
    withNoise.insert(withNoise.begin() + 4 + 2 + 4, {0x10, 0x05});  // after address and service
    // A 10 03 split across two radio packets.
    auto splitEnd = split(plainWire, {plainWire.size() - 1});

    // The cuts fall at awkward places. The doubled address fills wire bytes 2 to 7, so cutting at
    // 5 parts the two halves of its second pair, and the split end leaves a lone 03 for the last
    // delivery.
    const GoodFrameCase cases[] = {
        {"one radio packet", plain, {plainWire}, {0x01, 0x02, 0x03, 0x04}},
        {"three radio packets", plain, split(plainWire, {3, 9}), {0x01, 0x02, 0x03, 0x04}},
        {"end pair split", plain, splitEnd, {0x01, 0x02, 0x03, 0x04}},
        {"0x10 doubled everywhere", escaped, split(escapedWire, {5}), {0x10, 0x10}},
        {"CRC byte 0x10", crc10, {framed(crc10)}, {crc10[9], crc10[10]}},
        {"alternate start", plain, {altStart}, {0x01, 0x02, 0x03, 0x04}},
        {"noise and 10 05", plain, {withNoise}, {0x01, 0x02, 0x03, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stack for each case, so that the counts of 0 and 1 below belong to this case
        // alone.
        FramedStack s;
        for (size_t i = 0; i < c.radioPackets.size(); ++i) {
            EXPECT_EQ(s.bottom.replies, 0) << "signalled before the last radio packet";
            s.feed(c.radioPackets[i]);
        }
        EXPECT_EQ(s.bottom.replies, 1);
        EXPECT_EQ(s.decoder.packetsReceived(), 1u);
        // The stored packet keeps its two CRC bytes, whereas the payload leaves out both them and
        // the nine header bytes.
        EXPECT_EQ(hexString(s.decoder.packet.view()), hexString(c.packet));
        EXPECT_EQ(hexString(s.decoder.payload()), hexString(c.payload));
        EXPECT_EQ(s.decoder.address(),
                  static_cast<uint32_t>(c.packet[0] | (c.packet[1] << 8) | (c.packet[2] << 16)));
        EXPECT_EQ(s.decoder.kind(), 0x80u);
        EXPECT_EQ(s.decoder.sequence(), c.packet[4] & 0x3Fu);
        EXPECT_EQ(s.decoder.code(), static_cast<uint32_t>(c.packet[5] | (c.packet[6] << 8)));
    }
}

TEST_F(PacketDecoderTest, RecordsKindAndAddressOfTheReply) {
    stack.feed(framed(withCrc(packetBytes(101, 10, 0x40 | 63, 0x8108, 0, {0x11, 0x00}))));
    const OwnedReply reply = stack.decoder.reply();
    EXPECT_EQ(reply.address, 101u);
    EXPECT_EQ(reply.code, 0x8108u);
    EXPECT_EQ(hexString(reply.payload()), "11 00");
    EXPECT_EQ(stack.decoder.kind(), 0x40u);
    EXPECT_EQ(stack.decoder.sequence(), 63u);
    EXPECT_EQ(stack.decoder.code(), 0x8108u);
}

TEST_F(PacketDecoderTest, ElevenBytesIsTheSmallestPacket) {
    auto eleven = withCrc(packetBytes(1, 10, 0x80, 0x0500, 0));
    // Eight header bytes plus a correct CRC, so only the length can get this one rejected. A full
    // header of nine bytes and two CRC bytes makes eleven.
    std::vector<uint8_t> ten = withCrc({1, 0, 0, 10, 0x80, 0x00, 0x05, 0});

    std::string out = feedCapturing({framed(ten)});
    EXPECT_EQ(out, "");  // the marker is a -v trace only
    EXPECT_EQ(stack.bottom.replies, 0);
    EXPECT_EQ(stack.decoder.packetsReceived(), 0u);

    out = feedCapturing({framed(eleven)});
    EXPECT_EQ(out, "");
    EXPECT_EQ(stack.bottom.replies, 1);
    EXPECT_TRUE(stack.decoder.payload().empty());
}

TEST_F(PacketDecoderTest, CorruptedFrameIsReportedAndNotSignalled) {
    // 65 00 00 0a 85 00 05 00 00 has the CRC 274a; the frame carries 274b.
    auto wire = bytes("10 01 65 00 00 0a 85 00 05 00 00 4b 27 10 03");

    EXPECT_EQ(feedCapturing({wire}), "");  // the marker is a -v trace only
    EXPECT_EQ(stack.bottom.replies, 0);
    EXPECT_EQ(stack.decoder.packetsReceived(), 0u);

    verbosity = 1;
    // The same frame is traced now that verbosity is 1. The counts differ by four, 11 against 15,
    // for the start and end pairs. The running CRC after each byte ends at the computed 274a,
    // while the received bytes 4b 27 read low byte first as 274b.
    EXPECT_EQ(feedCapturing({wire}),
              "Failed crc: 274a vs 274b [r] \n"
              " (11)  65, 00, 00, 0a, 85, 00, 05, 00, 00, 4b, 27,\n"
              " . 65: 2bc0\n . 00: 502b\n . 00: 1f10\n . 0a: cb9e\n . 85: 0b8b\n"
              " . 00: 674b\n . 05: 34e7\n . 00: 4a74\n . 00: 274a\n"
              ".\n"
              "From raw:  (15)  10, 01, 65, 00, 00, 0a, 85, 00, 05, 00, 00, 4b, 27, 10, 03,\n");
    EXPECT_EQ(feedCapturing({bytes("10 01 65 00 00 0a 10 03")}),
              "Short packet:   (4)  65, 00, 00, 0a,\n"
              "From raw:  (8)  10, 01, 65, 00, 00, 0a, 10, 03,\n");
    EXPECT_EQ(stack.bottom.replies, 0);

    // The next good frame is decoded normally.
    stack.feed(framed(withCrc(packetBytes(0x65, 10, 0x85, 0x0500, 0))));
    EXPECT_EQ(stack.bottom.replies, 1);
}

TEST_F(PacketDecoderTest, SecondFrameOfARadioPacketWaitsForMoreDataAndDiesWithAReset) {
    auto first = replyFrame(101, 0x0500, {0xAA});
    auto second = replyFrame(102, 0x0300, {0xBB});

    // Both frames arrive in one delivery, yet only the first is signalled, so its fields can be
    // read before the second overwrites them.
    stack.feed(concat({first, second}));
    EXPECT_EQ(stack.bottom.replies, 1);
    EXPECT_EQ(stack.decoder.address(), 101u);

    stack.feed(bytes("00"));  // any further data lets the kept frame through
    EXPECT_EQ(stack.bottom.replies, 2);
    EXPECT_EQ(stack.decoder.address(), 102u);
    EXPECT_EQ(hexString(stack.decoder.payload()), "bb");

    stack.feed(concat({first, second}));
    stack.interface.reset();
    stack.feed(bytes("00"));
    // Two signals came earlier and the repeated first frame adds the third. Had the kept frame
    // survived the reset, the count would be 4 and the address 102.
    EXPECT_EQ(stack.bottom.replies, 3);
    EXPECT_EQ(stack.decoder.address(), 101u);
}

TEST_F(PacketDecoderTest, ResetForgetsTheCodeButKeepsTheCounters) {
    stack.feed(replyFrame(101, 0x0500));
    ASSERT_EQ(stack.decoder.code(), 0x0500u);
    // The reset is called on the interface but has to reach the decoder above it. Address and
    // packet count outlive it, so a remaining address does not mean that a packet is at hand.
    stack.interface.reset();
    EXPECT_EQ(stack.decoder.code(), 0u);
    EXPECT_TRUE(stack.decoder.payload().empty());
    EXPECT_EQ(stack.decoder.packetsReceived(), 1u);
    EXPECT_EQ(stack.decoder.address(), 101u);
}

TEST(HexDump, BreaksTheLineAfterEverySixteenBytes) {
    std::vector<uint8_t> seventeen(17, 0xAB);
    testing::internal::CaptureStdout();
    hexDump(viewOf(seventeen));
    // An empty view still prints its count and a line break.
    hexDump(ByteView());
    fflush(stdout);
    std::string row;
    for (int i = 0; i < 16; ++i) row += " ab,";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " (17) " + row + "\n ab,\n (0) \n");
}

}  // namespace
