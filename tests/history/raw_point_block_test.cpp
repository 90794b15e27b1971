// The bytes of a block of raw points: every value comes back with its own
// type and time, and bytes that are no whole block are refused, not read as
// something else.
#include "history/raw_point_block.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

std::vector<RawPoint> roundTrip(const std::vector<RawPoint>& points) {
    std::vector<RawPoint> back;
    EXPECT_TRUE(decodeRawPoints(encodeRawPoints(points), points.front().time, back));
    return back;
}

bool samePoints(const std::vector<RawPoint>& a, const std::vector<RawPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].time != b[i].time || a[i].value.index() != b[i].value.index()) return false;
        if (a[i].value != b[i].value) return false;
    }
    return true;
}

}  // namespace

TEST(RawPointBlock, EveryValueComesBackWithItsTypeAndTime) {
    const std::vector<RawPoint> points = {
        {1797249600, int64_t{5}},
        {1797249610, 5.0},  // a real 5 stays a real
        {1797249611, nullptr},
        {1797249612, int64_t{-1}},
        {1797249613, int64_t{INT64_MIN}},
        {1797249614, int64_t{INT64_MAX}},
        {1797249615, -0.0},
        {1797249616, 1e300},
        {1797249617, std::string()},
        {1797249618, std::string("no answer\0from 3 \xc2\xb0", 18)},
        {1797249618 + 86400L * 365, std::string(300, 'x')},
    };
    EXPECT_TRUE(samePoints(roundTrip(points), points));
    // The far ends of a time, a single point, and gaps of every width.
    const std::vector<RawPoint> ends = {
        {INT64_MIN, int64_t{1}}, {0, int64_t{2}}, {INT64_MAX, int64_t{3}}};
    EXPECT_TRUE(samePoints(roundTrip(ends), ends));
    const std::vector<RawPoint> one = {{-5, 2.5}};
    EXPECT_TRUE(samePoints(roundTrip(one), one));
    // A negative zero keeps its sign: its bits are kept, not its value.
    EXPECT_TRUE(std::signbit(std::get<double>(roundTrip(points)[6].value)));
}

TEST(RawPointBlock, BytesThatAreNoWholeBlockAreRefused) {
    const std::string power = encodeRawPoints(std::vector<RawPoint>{{100, 1.5}, {110, 2.5}});
    struct Case {
        const char* what;
        std::string bytes;
        int64_t start;
    };
    const Case cases[] = {
        {"no point", "", 100},
        {"a first point away from the start", std::string("\x01\x00", 2), 100},
        {"a time that repeats", std::string("\x00\x00\x00\x00", 4), 100},
        {"a time past the range", std::string("\x00\x00\x01\x00", 4), INT64_MAX},
        {"a gap of more than 64 bits", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02", 10),
         100},
        {"a gap cut short", std::string("\x00\x00\x80", 3), 100},
        {"an unknown type", std::string("\x00\x04", 2), 100},
        {"an integer cut short", std::string("\x00\x01\x80", 3), 100},
        {"a real cut short", power.substr(0, power.size() - 1), 100},
        {"a real that is not finite", std::string("\x00\x02\x00\x00\x00\x00\x00\x00\xf8\x7f", 10),
         100},
        {"a text longer than the bytes",
         std::string("\x00\x03\x05"
                     "abcd",
                     7),
         100},
    };
    std::vector<RawPoint> points;
    for (const Case& c : cases) EXPECT_FALSE(decodeRawPoints(c.bytes, c.start, points)) << c.what;
    // The whole block reads, from its own start only.
    EXPECT_TRUE(decodeRawPoints(power, 100, points));
    EXPECT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].time, 110);
}
