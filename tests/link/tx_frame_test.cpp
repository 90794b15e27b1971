#include "link/tx_frame.h"

#include <gtest/gtest.h>

#include "radio_module_player.h"
#include "support/hex_bytes.h"

namespace {

TEST(TxFrame, NodeDiscoveryCommandIsTheKnownEightBytes) {
    TxFrame frame;
    frame.buildApiFrame(0x09, 1, ByteView("ND"));
    EXPECT_EQ(hexString(frame.view()), "7e 00 04 09 01 4e 44 63");
}

TEST(TxFrame, LocalAtCommandWithParameterBytes) {
    TxFrame frame;
    const auto payload = bytes("49 44 01 2c");  // "ID" 0x012C
    frame.buildApiFrame(0x08, 1, viewOf(payload));
    EXPECT_EQ(frame.view().length, 10u);
    EXPECT_EQ(hexString(frame.view()), hexString(wireFrame("08 01 49 44 01 2c")));
}

TEST(TxFrame, TransmitRequestOf150BytesIsSplitIntoThreeFrames) {
    TxFrame frame;
    const auto destination = bytes("00 13 a2 00 40 00 01 01 10 01");
    RadioAddress module;
    std::copy(destination.begin(), destination.begin() + 8, module.ieee);
    std::copy(destination.begin() + 8, destination.end(), module.network);
    std::vector<uint8_t> data(150);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);

    frame.buildTransmitFrames(0x10, 0xFE, module, viewOf(data));

    // Frame identifiers wrap round modulo 256: FE, FF, 00.
    struct Expected {
        size_t first, count;
        uint8_t frameId;
    };
    const Expected parts[] = {{0, 72, 0xFE}, {72, 72, 0xFF}, {144, 6, 0x00}};
    std::vector<uint8_t> expected;
    for (const Expected& part : parts) {
        std::vector<uint8_t> body{0x10, part.frameId};
        body.insert(body.end(), destination.begin(), destination.end());
        body.push_back(0x00);  // broadcast radius
        body.push_back(0x00);  // options
        body.insert(body.end(), data.begin() + part.first, data.begin() + part.first + part.count);
        const auto wire = wireFrame(body);
        expected.insert(expected.end(), wire.begin(), wire.end());
    }
    ASSERT_EQ(hexString(frame.view()), hexString(expected));
    // Lengths 86, 86 and 20 as the module reads them.
    EXPECT_EQ(frame.view()[2], 86);
    EXPECT_EQ(frame.view()[2 + 90], 86);
    EXPECT_EQ(frame.view()[2 + 180], 20);
}

TEST(TxFrame, RemoteAtRequestHasNoRadiusByte) {
    TxFrame frame;
    RadioAddress module;
    module.network[0] = 0xFF;
    module.network[1] = 0xFE;
    frame.buildTransmitFrames(0x17, 3, module, ByteView("NI"));
    EXPECT_EQ(hexString(frame.view()),
              hexString(wireFrame("17 03 00 00 00 00 00 00 00 00 ff fe 00 4e 49")));
}

TEST(TxFrame, EmptyDataLeavesTheBufferEmpty) {
    TxFrame frame;
    frame.buildApiFrame(0x09, 1, ByteView("ND"));
    frame.buildTransmitFrames(0x10, 1, RadioAddress{}, ByteView());
    EXPECT_EQ(frame.view().length, 0u);
}

TEST(TxFrame, BigEndianValuesOfEveryWidth) {
    struct Case {
        uint32_t value;
        int count;
        const char* appended;
    };
    const Case cases[] = {
        {0x12345678, 4, "12 34 56 78"}, {0x12345678, 2, "56 78"},
        {0x12345678, 1, "78"},          {0x12345678, 0, ""},
        {0x0102, 3, "00 01 02"},
    };
    for (const Case& c : cases) {
        TxFrame frame;
        frame.appendBigEndian(c.value, c.count);
        EXPECT_EQ(hexString(frame.view()), c.appended) << c.count;
    }
    const auto four = bytes("12 34 56 78");
    EXPECT_EQ(readBigEndian(viewOf(four), 2), 0x1234u);
    EXPECT_EQ(readBigEndian(viewOf(four), 4), 0x12345678u);
    EXPECT_EQ(readBigEndian(ByteView(four.data(), 3), 4), 0x123456u);  // view shorter than count
}

}  // namespace
