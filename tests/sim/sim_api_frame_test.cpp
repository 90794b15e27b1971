/*
 * Checks both directions of the serial frame format against literal bytes: building a frame from
 * its data, and cutting frames back out of a stream fed one byte at a time.
 */
#include "sim/sim_api_frame.h"

#include <gtest/gtest.h>

#include "support/hex_bytes.h"

TEST(SimApiFrame, BuildsStartLengthDataAndChecksum) {
    // The length 00 04 counts only the data bytes. The checksum is FF minus the low byte of their
    // sum: 09+01+4E+44 = 9C, and FF-9C = 63.
    EXPECT_EQ(hexString(simApiFrame(bytes("09 01 4e 44"))), "7e 00 04 09 01 4e 44 63");
    // A 7E inside the data is not escaped.
    EXPECT_EQ(hexString(simApiFrame(bytes("88 7e"))), "7e 00 02 88 7e f9");
}

namespace {

std::vector<std::string> parseAll(SimApiFrameParser& parser, const std::vector<uint8_t>& wire) {
    std::vector<std::string> frames;
    for (uint8_t b : wire)
        if (parser.feed(b)) frames.push_back(hexString(parser.frameData()));
    return frames;
}

}  // namespace

TEST(SimApiFrameParser, CutsTheStreamIntoValidFrames) {
    struct Case {
        const char* name;
        const char* wire;
        std::vector<std::string> frames;
        uint32_t checksumFailures;
    };
    const Case cases[] = {
        {"two frames after noise",
         "01 02 7e 00 04 09 01 4e 44 63 7e 00 02 88 7e f9",
         {"09 01 4e 44", "88 7e"},
         0},
        {"wrong checksum dropped, next one taken",
         "7e 00 04 09 01 4e 44 64 7e 00 02 88 7e f9",
         {"88 7e"},
         1},
        {"zero length is no frame", "7e 00 00 7e 00 02 88 7e f9", {"88 7e"}, 0},
        {"incomplete frame waits", "7e 00 04 09 01", {}, 0},
    };
    for (const Case& c : cases) {
        // Each case needs its own parser, because a half-received frame and the failure count
        // carry over from byte to byte.
        SimApiFrameParser parser;
        EXPECT_EQ(parseAll(parser, bytes(c.wire)), c.frames) << c.name;
        EXPECT_EQ(parser.checksumFailures, c.checksumFailures) << c.name;
    }
}
