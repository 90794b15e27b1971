#include "core/crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/hex_bytes.h"

namespace {

uint16_t tableCrc(const ByteView& bytes) {
    Crc16 crc;
    crc.update(bytes);
    return crc.value();
}

TEST(Crc16, BothFormsGiveTheArcValues) {
    struct Case {
        const char* hex;
        uint16_t crc;
    };
    const Case cases[] = {
        {"", 0x0000},
        {"31 32 33 34 35 36 37 38 39", 0xBB3D},        // "123456789": the CRC-16/ARC check value
        {"00 00 31 32 33 34 35 36 37 38 39", 0xBB3D},  // leading zeros change nothing
        {"01", 0xC0C1},
        {"ff", 0x4040},
    };
    for (const Case& c : cases) {
        auto b = bytes(c.hex);
        EXPECT_EQ(tableCrc(viewOf(b)), c.crc) << c.hex;
        EXPECT_EQ(crc16BitByBit(viewOf(b)), c.crc) << c.hex;
    }
}

TEST(Crc16, FormsAgreeOnEveryByteValueAndLength) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 300; ++i) {
        data.push_back(static_cast<uint8_t>(i * 37 + 11));
        ASSERT_EQ(tableCrc(viewOf(data)), crc16BitByBit(viewOf(data))) << data.size();
    }
}

TEST(Crc16, ByteUpdatesAccumulateAndResetStartsOver) {
    Crc16 crc;
    for (char c : std::string("123456789")) crc.update(static_cast<uint8_t>(c));
    EXPECT_EQ(crc.value(), 0xBB3D);
    Crc16 copy = crc;  // a copy carries the register
    EXPECT_EQ(copy.value(), 0xBB3D);
    crc.reset();
    EXPECT_EQ(crc.value(), 0);
    crc.update(ByteView(static_cast<const uint8_t*>(nullptr), 0));
    EXPECT_EQ(crc.value(), 0);
}

// Random pieces of several lengths (0, odd, a flash page and more): the CRC
// of two pieces joined follows from theirs, and the second piece's CRC from
// that of the whole and of the first, as the page comparison derives it.
TEST(Crc16, CombineOfTwoPiecesIsTheCrcOfBoth) {
    std::mt19937 random(20240611);
    const uint32_t lengths[] = {0, 1, 2, 7, 255, 512, 1537};
    for (uint32_t first : lengths) {
        for (uint32_t second : lengths) {
            std::vector<uint8_t> whole(first + second);
            for (uint8_t& b : whole) b = static_cast<uint8_t>(random());
            const uint16_t crcWhole = tableCrc(viewOf(whole));
            const uint16_t crcFirst = tableCrc(ByteView(whole.data(), first));
            const uint16_t crcSecond = tableCrc(ByteView(whole.data() + first, second));
            SCOPED_TRACE(std::to_string(first) + " + " + std::to_string(second));
            EXPECT_EQ(crc16Combine(crcFirst, crcSecond, second), crcWhole);
            EXPECT_EQ(crc16Combine(crcFirst, crcWhole, second), crcSecond);
            // The zero run alone is the CRC of the first piece padded with zeros.
            std::vector<uint8_t> padded(whole.begin(), whole.begin() + first);
            padded.resize(first + second, 0);
            EXPECT_EQ(crc16AfterZeros(crcFirst, second), tableCrc(viewOf(padded)));
        }
    }
}

TEST(ReflectBits, ReversesTheLowBitsAndClearsTheRest) {
    struct Case {
        uint32_t value;
        unsigned width;
        uint32_t reflected;
    };
    const Case cases[] = {
        {0x01, 8, 0x80},
        {0x8005, 16, 0xA001},
        {0x1FF, 8, 0xFF},
        {0xABCD, 0, 0},
        {0x00000001, 32, 0x80000000},
        {0x6, 3, 0x3},
        {0xFFFFFFFF, 40, 0xFFFFFF00},  // wider than 32: bits landing above 31 drop out
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reflectBits(c.value, c.width), c.reflected) << c.value << "/" << c.width;
    }
}

}  // namespace
