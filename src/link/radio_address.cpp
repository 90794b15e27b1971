#include "link/radio_address.h"

#include "core/byte_buffer.h"

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Radio address text: hexadecimal digit pairs with separators anywhere, e.g.
//   0013a20040a1b2c3-0b0c   64-bit address, then the 16-bit network address
//   0013a20040a1b2c3        network address unknown: FF FE
//   ^40A1B2C3               '^' or '+' stands for the upper half 0013A200
// A digit is always paired with the very next character; when that is not a
// digit too, both are dropped.
bool parseRadioAddress(const char* text, RadioAddress& out) {
    if (!text) return false;
    uint8_t bytes[10] = {0};
    uint32_t have = 0;
    const char* p = text;
    if (*p == '^' || *p == '+') {
        ++p;
        bytes[0] = 0x00;
        bytes[1] = 0x13;
        bytes[2] = 0xA2;
        bytes[3] = 0x00;
        have = 4;
    }
    while (have < sizeof bytes && *p) {
        if (!isHexDigit(*p)) {
            ++p;
            continue;
        }
        if (!p[1]) break;  // a lone last digit is dropped
        int value = hexByte(p[0], p[1]);
        if (value >= 0) bytes[have++] = static_cast<uint8_t>(value);
        p += 2;
    }
    if (have == 8) {
        bytes[8] = 0xFF;
        bytes[9] = 0xFE;
    } else if (have != sizeof bytes) {
        return false;
    }
    for (int i = 0; i < 8; ++i) out.ieee[i] = bytes[i];
    out.network[0] = bytes[8];
    out.network[1] = bytes[9];
    out.networkValue = static_cast<uint16_t>((bytes[8] << 8) | bytes[9]);
    return true;
}

std::string radioAddressText(const RadioAddress& address) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 8; ++i) {
        if (i == 4) text += '-';
        text += kDigits[address.ieee[i] >> 4];
        text += kDigits[address.ieee[i] & 0x0F];
    }
    return text;
}
