#include "web/basic_auth.h"

#include <cstdint>

namespace {

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool sameText(std::string_view a, std::string_view b) {
    // Every byte of the longer is looked at, so the time says nothing of
    // where the first difference is.
    const size_t length = a.size() > b.size() ? a.size() : b.size();
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

}  // namespace

bool decodeBase64(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        uint32_t group = 0;
        int padding = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                ++padding;
                group <<= 6;
                continue;
            }
            const int digit = base64Digit(c);
            if (digit < 0 || padding > 0) return false;
            group = (group << 6) | static_cast<uint32_t>(digit);
        }
        bytes += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return true;
}

bool basicAuthAccepts(std::string_view header, const std::string& password) {
    constexpr std::string_view kScheme = "Basic ";
    if (header.substr(0, kScheme.size()) != kScheme) return false;
    std::string credentials;
    if (!decodeBase64(header.substr(kScheme.size()), credentials)) return false;
    const size_t colon = credentials.find(':');
    if (colon == std::string::npos) return false;
    return sameText(std::string_view(credentials).substr(colon + 1), password);
}
