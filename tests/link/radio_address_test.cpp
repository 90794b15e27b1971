#include "link/radio_address.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hex_bytes.h"

namespace {

std::string addressHex(const RadioAddress& address) {
    return hexString(address.ieee, 8) + " " + hexString(address.network, 2);
}

TEST(RadioAddressText, ParsesEveryForm) {
    struct Case {
        const char* text;
        const char* address;
        uint16_t networkValue;
    };
    const Case cases[] = {
        {"0013a20040a1b2c3", "00 13 a2 00 40 a1 b2 c3 ff fe", 0xFFFE},
        {"^40A1B2C3", "00 13 a2 00 40 a1 b2 c3 ff fe", 0xFFFE},
        {"+40a1b2c3", "00 13 a2 00 40 a1 b2 c3 ff fe", 0xFFFE},
        {"0013a20040a1b2c3-0b0c", "00 13 a2 00 40 a1 b2 c3 0b 0c", 0x0B0C},
        {"^40a0e001-2001", "00 13 a2 00 40 a0 e0 01 20 01", 0x2001},
        {"00:13:a2:00:40:a1:b2:c3:00:00", "00 13 a2 00 40 a1 b2 c3 00 00", 0x0000},
        // a digit followed by a separator is dropped together with it
        {"0013a20040a1b2c3 1-0b0c", "00 13 a2 00 40 a1 b2 c3 0b 0c", 0x0B0C},
        // the rest of the text after ten bytes is ignored
        {"0013a20040a1b2c30b0c99", "00 13 a2 00 40 a1 b2 c3 0b 0c", 0x0B0C},
        // a lone last digit is dropped: still 8 bytes
        {"0013a20040a1b2c3f", "00 13 a2 00 40 a1 b2 c3 ff fe", 0xFFFE},
    };
    for (const Case& c : cases) {
        RadioAddress address;
        ASSERT_TRUE(parseRadioAddress(c.text, address)) << c.text;
        EXPECT_EQ(addressHex(address), c.address) << c.text;
        EXPECT_EQ(address.networkValue, c.networkValue) << c.text;
    }
}

TEST(RadioAddressText, RefusesTextsWithOtherThanTwoBytesMissing) {
    const char* texts[] = {"0013a20040a1b2", "0013a20040a1b2c30b", "^40a1", "", "zz", nullptr};
    for (const char* text : texts) {
        RadioAddress address;
        address.networkValue = 0x1234;
        EXPECT_FALSE(parseRadioAddress(text, address)) << (text ? text : "null");
        EXPECT_EQ(address.networkValue, 0x1234);  // untouched
    }
}

}  // namespace
