#include "core/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string contents(const ByteBuffer& b) {
    return std::string(b.text(), b.length);
}

TEST(ByteBuffer, AppendingByteByByteGrowsBy256AndKeepsTheContents) {
    ByteBuffer b;
    EXPECT_EQ(b.capacity, 1024u);
    EXPECT_EQ(b.length, 0u);
    for (int i = 0; i < 1025; ++i) b.appendByte(static_cast<uint8_t>(i));
    EXPECT_EQ(b.capacity, 1280u);
    EXPECT_EQ(b.length, 1025u);
    EXPECT_EQ(b.writePosition, b.data + b.length);
    EXPECT_EQ(b.storageEnd, b.data + b.capacity);
    for (int i = 0; i < 1025; ++i) ASSERT_EQ(b.data[i], static_cast<uint8_t>(i)) << i;
}

TEST(ByteBuffer, AppendBytesGrowsByTheGrowthSteps) {
    struct Case {
        uint32_t before;
        uint32_t appended;
        uint32_t capacity;
    };
    const Case cases[] = {
        {1024, 300, 1536},  // 300 more needed: 1024 + 256 + 256
        {0, 10000, 17408},  // 8976 more needed: 1024 + 8192 + 8192
        {1000, 24, 1024},   // fits exactly, no growth
        {1024, 255, 1280},  // below 256: one step
    };
    for (const Case& c : cases) {
        ByteBuffer b;
        std::vector<uint8_t> first(c.before, 0xAA);
        std::vector<uint8_t> second(c.appended);
        for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i * 7);
        b.appendBytes(first.data(), c.before);
        EXPECT_EQ(b.appendBytes(second.data(), c.appended), c.before + c.appended);
        EXPECT_EQ(b.capacity, c.capacity) << c.before << "+" << c.appended;
        ASSERT_EQ(b.length, c.before + c.appended);
        EXPECT_EQ(std::vector<uint8_t>(b.data + c.before, b.data + b.length), second);
    }
}

TEST(ByteBuffer, AppendingItsOwnContentsAcrossAGrowthCopiesTheOldBytes) {
    // The source view points into the storage that the growth reallocates.
    ByteBuffer b;
    for (int i = 0; i < 1000; ++i) b.appendByte(static_cast<uint8_t>(i));
    b.appendBytes(b.view());
    ASSERT_EQ(b.length, 2000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(b.data[1000 + i], static_cast<uint8_t>(i)) << i;
    }
}

TEST(ByteBuffer, AppendStringFillsTheStorageThenGrowsForTheRest) {
    ByteBuffer b;
    std::string head(1020, 'h');
    b.appendString(head.c_str());
    b.appendString("abcdefgh");  // 4 fit, 4 need a growth
    EXPECT_EQ(b.length, 1028u);
    EXPECT_EQ(b.capacity, 1280u);
    EXPECT_EQ(contents(b), head + "abcdefgh");
    b.appendString("");
    b.appendString(nullptr);
    EXPECT_EQ(b.length, 1028u);
}

TEST(ByteBuffer, AppendFormatAppendsTheFormattedTextUpTo255Characters) {
    ByteBuffer b;
    b.appendFormat("%02x-%s", 0x4f, "ok");
    EXPECT_EQ(contents(b), "4f-ok");
    b.appendFormat("%s", "");
    EXPECT_EQ(b.length, 5u);

    ByteBuffer longer;
    std::string text(400, 'z');
    longer.appendFormat("%s", text.c_str());
    EXPECT_EQ(contents(longer), std::string(255, 'z'));
}

TEST(ByteBuffer, TerminateAddsAnUncountedZeroAndGrowsAFullBuffer) {
    ByteBuffer b;
    b.appendString("abc");
    b.terminate();
    EXPECT_STREQ(b.text(), "abc");
    EXPECT_EQ(b.length, 3u);

    ByteBuffer full;
    std::vector<uint8_t> bytes(1024, 'x');
    full.appendBytes(bytes.data(), 1024);
    full.terminate();
    EXPECT_EQ(full.capacity, 1280u);
    EXPECT_EQ(full.length, 1024u);
    EXPECT_EQ(full.data[1024], 0);
}

TEST(ByteBuffer, SetByteChangesOnlyBytesInUse) {
    ByteBuffer b;
    b.appendString("abc");
    b.setByte(1, 'X');
    b.setByte(3, 'Y');
    b.setByte(4000, 'Z');
    EXPECT_EQ(contents(b), "aXc");
    EXPECT_EQ(b.length, 3u);
}

TEST(ByteBuffer, ClearKeepsTheStorageAndReserveKeepsTheContents) {
    ByteBuffer b;
    b.appendString("hello");
    b.reserve(4096);
    EXPECT_EQ(b.capacity, 4096u);
    EXPECT_EQ(contents(b), "hello");
    EXPECT_EQ(b.writePosition, b.data + 5);
    b.clear();
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(b.capacity, 4096u);
    EXPECT_EQ(b.writePosition, b.data);
    EXPECT_TRUE(b.view().empty());
}

TEST(HexByte, ReadsTwoDigitsOfEitherCase) {
    struct Case {
        char high;
        char low;
        int value;
    };
    const Case cases[] = {
        {'4', 'f', 0x4F}, {'F', 'f', 255}, {'0', '0', 0},     {'a', 'B', 0xAB},
        {'g', '0', -1},   {'0', 'g', -1},  {'\xc3', '0', -1}, {'0', '\0', -1},
    };
    for (const Case& c : cases) EXPECT_EQ(hexByte(c.high, c.low), c.value) << c.high << c.low;
}

}  // namespace
