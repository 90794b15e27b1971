#include <gtest/gtest.h>

#include "core/byte_reader.h"
#include "core/byte_view.h"

namespace {

TEST(ByteView, TextViewCountsCharactersBeforeTheTerminator) {
    EXPECT_EQ(ByteView("abc").length, 3u);
    EXPECT_EQ(ByteView("").length, 0u);
    ByteView none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.length, 0u);
    EXPECT_TRUE(none.empty());

    const char text[] = "xyz";
    ByteView view(text);
    ByteView copy = view;
    EXPECT_EQ(copy.data, view.data);  // a copy shares the bytes
    EXPECT_EQ(copy.length, 3u);
}

TEST(ByteReader, CursorStaysInsideTheView) {
    const uint8_t bytes[] = {1, 2, 3};
    ByteReader r(ByteView(bytes, 3));
    EXPECT_EQ(r.readByte(), 1);
    r.skip(5);
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(r.cursor, r.end);
    EXPECT_TRUE(r.rest().empty());
    // Reading at the end neither moves nor reads outside the view.
    EXPECT_EQ(r.readByte(), 0);
    EXPECT_EQ(r.cursor, r.end);

    r.seek(-1);
    EXPECT_EQ(r.readByte(), 3);
    r.seek(-9);
    EXPECT_EQ(r.cursor, r.data);
    r.seek(2);
    EXPECT_EQ(r.readByte(), 3);
    r.seek(7);
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteReader, TakeAndRestDoNotMoveTheCursor) {
    const uint8_t bytes[] = {0x10, 0x20, 0x30, 0x40};
    ByteReader r(ByteView(bytes, 4));
    r.skip(1);
    ByteView two = r.take(2);
    EXPECT_EQ(two.data, bytes + 1);
    EXPECT_EQ(two.length, 2u);
    EXPECT_EQ(r.position(), 1u);
    ByteView rest = r.rest();
    EXPECT_EQ(rest.data, bytes + 1);
    EXPECT_EQ(rest.length, 3u);
    // A careless take beyond the end is limited to what is left.
    EXPECT_EQ(r.take(100).length, 3u);
}

TEST(ByteReader, ReadsLittleEndianWordsAndZeroesPastTheEnd) {
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB};
    ByteReader r(ByteView(bytes, sizeof bytes));
    EXPECT_EQ(r.readWord16(), 0x1234);
    EXPECT_EQ(r.readWord32(), 0x12345678u);
    EXPECT_EQ(r.readWord16(), 0x00AB);
    EXPECT_TRUE(r.atEnd());
}

}  // namespace
