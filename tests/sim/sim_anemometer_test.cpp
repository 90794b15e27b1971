/*
 * Checks the simulated anemometer at two levels: first by handing bytes straight to its receive
 * method at a fixed instant, then through the site as radio frames. Both paths end in the same
 * block parser, which checks length and check byte before a test looks at fields. The direct calls
 * pin down the field values, the radio exchange how a long answer is split and joined again.
 */
#include "sim/sim_anemometer.h"

#include <gtest/gtest.h>

#include "site_driver.h"
#include "support/hex_bytes.h"

namespace {

constexpr uint64_t kAnemometer = 0x0013A20040A0E001ull;

std::vector<uint8_t> text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Splits an answer "Title" CR n block check; false when it is not one.
bool splitBlock(const std::vector<uint8_t>& answer, std::string& title,
                std::vector<uint8_t>& block) {
    size_t cr = 0;
    while (cr < answer.size() && answer[cr] != '\r') ++cr;
    // Catches both an answer without a CR and one that ends right after it, before the length byte
    // is read.
    if (cr + 2 > answer.size()) return false;
    title.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(cr));
    size_t n = answer[cr + 1];
    // The size must match exactly, the final 1 being the check byte, so trailing bytes are refused
    // as well.
    if (answer.size() != cr + 2 + n + 1) return false;
    block.assign(answer.begin() + static_cast<std::ptrdiff_t>(cr + 2), answer.end() - 1);
    uint8_t check = 0;
    // The XOR covers the block alone, not the title, CR or length byte.
    for (uint8_t b : block) check ^= b;
    return check == answer.back();
}

uint16_t le(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

TEST(SimAnemometer, AnswersCountsValuesAndText) {
    SimAnemometer a(1);
    // The clock is fixed so that the day and tick fields below have exact values.
    const SimInstant now{10000, 86400 * 20000 + 7200};  // day 20000, 02:00:00

    std::string title;
    std::vector<uint8_t> block;
    ASSERT_TRUE(splitBlock(a.receive(text("C").data(), 1, now), title, block));
    EXPECT_EQ(title, "COUNTS");
    ASSERT_EQ(block.size(), 2u + 2u * SimAnemometer::kSamples + 4u);
    EXPECT_EQ(le(block, 0), 1005);  // samples every 2 s from the start
    EXPECT_EQ(le(block, block.size() - 4), 20000);
    // 7200 s / 2 = 3600; a whole day is 43200 ticks, which fits 16 bits where its seconds would
    // not.
    EXPECT_EQ(le(block, block.size() - 2), 3600);  // two-second ticks

    ASSERT_TRUE(splitBlock(a.receive(text("r").data(), 1, now), title, block));
    EXPECT_EQ(title, "VALUES");
    ASSERT_EQ(block.size(), 6u + 4u * SimAnemometer::kChannels);
    EXPECT_EQ(le(block, 2), 20000);
    EXPECT_EQ(le(block, 4), 3600);
    // Items follow three 16-bit words and take 4 bytes each, so this is the third byte of the
    // first item.
    EXPECT_EQ(block[6 + 2], 0xA0);  // byte A of item 0

    auto reply = a.receive(text("hello").data(), 5, now);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok hello\r\n");
    // "c" and "R" are plain messages, not queries.
    reply = a.receive(text("c").data(), 1, now);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok c\r\n");
}

TEST(SimAnemometer, CountsAnswerSpansTwoRadioPackets) {
    SiteDriver d;
    auto frames = d.exchange(transmitRequest(40, kAnemometer, 0x2001, text("C")), 200000);
    auto packets = framesOf(frames, 0x90);
    ASSERT_EQ(packets.size(), 2u);
    // The 12 bytes taken off are the frame type, the 8-byte and 2-byte source addresses and the
    // options byte.
    EXPECT_EQ(packets[0].data.size() - 12, 72u);
    for (const auto& p : packets)
        EXPECT_EQ(hexString(std::vector<uint8_t>(p.data.begin() + 1, p.data.begin() + 11)),
                  "00 13 a2 00 40 a0 e0 01 20 01");
    std::string title;
    std::vector<uint8_t> block;
    // The block parses only if the payloads of both packets are joined in order with nothing lost
    // between them.
    EXPECT_TRUE(splitBlock(radioData(frames), title, block));
    EXPECT_EQ(title, "COUNTS");
}
