#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_view.h"

// "7e 00 02 8a 00 75" -> bytes; blanks, commas and colons separate pairs.
std::vector<uint8_t> bytes(const std::string& hex);
// Bytes as lower-case hex pairs separated by single blanks.
std::string hexString(const uint8_t* data, size_t count);
std::string hexString(const std::vector<uint8_t>& data);
std::string hexString(const ByteView& view);
inline ByteView viewOf(const std::vector<uint8_t>& v) {
    return ByteView(v.data(), static_cast<uint32_t>(v.size()));
}
