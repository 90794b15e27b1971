/*
 * Converts between hex text and bytes for the tests.
 */
#include "support/hex_bytes.h"

#include <cstdio>
#include <stdexcept>

std::vector<uint8_t> bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        // A first digit waits in high, which is -1 between pairs: "7e" gives 7 * 16 + 14 = 126.
        // Other characters are skipped even inside a pair, so "7 e" gives the same byte.
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // A digit left without a partner throws, so a typing slip in test data is not silently
    // dropped.
    if (high >= 0) throw std::invalid_argument("odd number of hex digits: " + hex);
    return out;
}

std::string hexString(const uint8_t* data, size_t count) {
    std::string s;
    char two[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        if (i) s += ' ';
        s += two;
    }
    return s;
}

std::string hexString(const std::vector<uint8_t>& data) {
    return hexString(data.data(), data.size());
}
std::string hexString(const ByteView& view) {
    return hexString(view.data, view.length);
}
