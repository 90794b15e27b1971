#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/firmware_constants.h"
#include "inverter_frames.h"
#include "layer_fixture.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/sequence_counter.h"

namespace {

// The security state (with the firmware's mask) and the sequence numbers are
// each test's own.
class RequestFramingTest : public ::testing::Test {
  protected:
    static constexpr uint16_t kMask = 0x1234;
    SecurityState security;
    SequenceCounter sequence{10};
};

std::vector<uint8_t> toVector(const ByteView& v) {
    return std::vector<uint8_t>(v.begin(), v.end());
}

TEST_F(RequestFramingTest, TheWireFormIsTheKnownOneWithDoubled10) {
    security = {2, 0x1111, 0x0222, kMask};
    // Address 16 and sequence 16 each put a 0x10 before the code field.
    const char* expected = "10 01 10 10 00 00 0a 10 10 02 70 26 a7 02 00 3e 9c 10 03";

    InverterRequest request;
    buildRequest(request, 0x7002, 10, 16, 16, {2});
    EXPECT_EQ(hexString(request.wireForm(security)), expected);
}

struct SecurityCase {
    SecurityState state;
    uint8_t sequenceByte;
    uint16_t code;
};

TEST_F(RequestFramingTest, SecurityCodeFollowsLevelChallengesAndSequence) {
    const SecurityCase cases[] = {
        {{0, 0x1111, 0x0222, kMask}, 5, 0x0000},  // no level in force
        {{2, 0x1111, 0x0222, kMask}, 5, 0xde10},  {{2, 0x1111, 0x0222, kMask}, 16, 0xa726},
        {{7, 0xFFFF, 0x0001, kMask}, 63, 0x7a3f}, {{1, 0x0000, 0xFFFF, kMask}, 0, 0xa735},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(securityCode(c.state, c.sequenceByte), c.code)
            << "level " << c.state.level << " sequence " << int(c.sequenceByte);
    }
    security = {2, 0x1111, 0x0222, kMask + 1};
    EXPECT_NE(securityCode(security, 5), 0xde10) << "the mask must enter the code";
}

// Random requests with 0x10 wherever it can stand: in the address, the
// sequence, the code, the arguments and (by chance) the CRC.
TEST_F(RequestFramingTest, RandomRequestsDecodeBackToWhatWasBuilt) {
    std::mt19937 random(20240611);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    auto byteOrEscape = [&]() { return pick(4) == 0 ? 0x10u : pick(256); };
    int crcWith10 = 0;

    for (int i = 0; i < 3000; ++i) {
        uint32_t address = byteOrEscape() | (byteOrEscape() << 8) | (byteOrEscape() << 16);
        uint32_t sequence = pick(3) == 0 ? 0x10 + 64 * pick(4) : pick(1000);
        uint16_t code = static_cast<uint16_t>(byteOrEscape() | (byteOrEscape() << 8));
        uint8_t service = pick(2) ? 10 : 0xBB;
        security = pick(2) ? SecurityState{}
                           : SecurityState{static_cast<int32_t>(pick(8)),
                                           static_cast<uint16_t>(pick(65536)),
                                           static_cast<uint16_t>(pick(65536))};
        std::vector<uint32_t> args;
        for (uint32_t n = pick(6); n > 0; --n)
            args.push_back(byteOrEscape() | (byteOrEscape() << 8));
        // The arguments through an initializer list, as the callers pass them.
        auto build = [&](auto&& f) {
            switch (args.size()) {
                case 0:
                    return f({});
                case 1:
                    return f({args[0]});
                case 2:
                    return f({args[0], args[1]});
                case 3:
                    return f({args[0], args[1], args[2], kArgsEnd});
                case 4:
                    return f({args[0], args[1], args[2], args[3]});
                default:
                    return f({args[0], args[1], args[2], args[3], args[4]});
            }
        };
        InverterRequest request;
        build([&](std::initializer_list<uint32_t> w) {
            buildRequest(request, code, service, sequence, address, w);
        });
        std::vector<uint8_t> wire = toVector(request.wireForm(security));

        SentRequest sent = parseRequest(wire);
        ASSERT_TRUE(sent.valid) << hexString(wire);
        EXPECT_EQ(sent.address, address);
        EXPECT_EQ(sent.service, service);
        EXPECT_EQ(sent.sequenceByte, sequence & 0x3F);
        EXPECT_EQ(sent.code, code);
        EXPECT_EQ(sent.security, securityCode(security, static_cast<uint8_t>(sequence & 0x3F)));
        ASSERT_EQ(sent.words.size(), args.size());
        for (size_t k = 0; k < args.size(); ++k) EXPECT_EQ(sent.words[k], args[k]);
        size_t crcAt = request.packet.length;  // the CRC follows the packet
        std::vector<uint8_t> unframed = withCrc(toVector(request.packet.view()));
        if (unframed[crcAt] == 0x10 || unframed[crcAt + 1] == 0x10) ++crcWith10;

        // The receive side reads back what was built.
        InterfaceStack<FramedPacketInterface, PacketDecoder> stack;
        stack.feed(wire);
        ASSERT_EQ(stack.bottom.replies, 1) << hexString(wire);
        EXPECT_EQ(stack.decoder.address(), address);
        EXPECT_EQ(stack.decoder.code(), code);
        EXPECT_EQ(stack.decoder.sequence(), sequence & 0x3F);
        EXPECT_EQ(stack.decoder.kind(), 0u);
        EXPECT_EQ(hexString(stack.decoder.payload()), hexString(wordBytes(sent.words)));
    }
    EXPECT_GT(crcWith10, 0) << "no CRC with a 0x10 byte was generated";
}

TEST_F(RequestFramingTest, EachAttemptCarriesTheNextSequenceWithItsOwnCodeAndCrc) {
    security = {2, 0x1111, 0x0222, kMask};
    sequence.set(63);
    InverterRequest request;
    buildRequest(request, 0x0300, 10, sequence.take(), 101, {});
    EXPECT_EQ(sequence.peek(), 0u);  // six bits: 63 is followed by 0

    SentRequest first = parseRequest(toVector(request.wireForm(security)));
    request.advanceSequence(sequence);
    SentRequest second = parseRequest(toVector(request.wireForm(security)));
    ASSERT_TRUE(first.valid);
    ASSERT_TRUE(second.valid);
    EXPECT_EQ(first.sequenceByte, 63);
    EXPECT_EQ(second.sequenceByte, 0);
    EXPECT_EQ(first.security, securityCode(security, 63));
    EXPECT_EQ(second.security, securityCode(security, 0));
    EXPECT_NE(first.security, second.security);
    EXPECT_EQ(sequence.peek(), 1u);  // the second attempt took 0 from the counter
}

// With these challenges and mask the code of sequence 16 is 0; the attempt
// with sequence 16 must not go out with the code of sequence 15.
TEST_F(RequestFramingTest, ZeroCodeIsStampedInsteadOfThePreviousAttemptsCode) {
    security = {2, 0x0126, 0x0222, kMask};
    ASSERT_EQ(securityCode(security, 16), 0);
    ASSERT_NE(securityCode(security, 15), 0);
    InverterRequest request;
    buildRequest(request, 0x0500, 10, 15, 101, {});
    EXPECT_EQ(parseRequest(toVector(request.wireForm(security))).security,
              securityCode(security, 15));
    request.advanceSequence(sequence);
    SentRequest sent = parseRequest(toVector(request.wireForm(security)));
    EXPECT_EQ(sent.sequenceByte, 16);
    EXPECT_EQ(sent.security, 0);
}

TEST_F(RequestFramingTest, ArgumentListEndsAtTheTerminatorAndWordsAreSixteenBits) {
    InverterRequest request;
    buildRequest(request, 0x3400, 10, 1, 101, {0x12345, 7, kArgsEnd, 9});
    SentRequest sent = parseRequest(toVector(request.wireForm(security)));
    ASSERT_TRUE(sent.valid);
    EXPECT_EQ(sent.words, (std::vector<uint16_t>{0x2345, 7}));
}

TEST_F(RequestFramingTest, RequestWithoutAWholeHeaderHasNoWireForm) {
    InverterRequest request;
    EXPECT_TRUE(request.wireForm(security).empty());
    request.appendWord(0x1234);
    EXPECT_TRUE(request.wireForm(security).empty());
}

}  // namespace
