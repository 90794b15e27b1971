#include "core/byte_reader.h"

uint8_t ByteReader::readByte() {
    if (cursor >= end) return 0;
    return *cursor++;
}

uint16_t ByteReader::readWord16() {
    uint16_t low = readByte();
    uint16_t high = readByte();
    return static_cast<uint16_t>(low | (high << 8));
}

uint32_t ByteReader::readWord32() {
    uint32_t low = readWord16();
    uint32_t high = readWord16();
    return low | (high << 16);
}

void ByteReader::skip(uint32_t n) {
    cursor = (n > remaining()) ? end : cursor + n;
}

void ByteReader::seek(int32_t offset) {
    if (offset >= 0) {
        uint32_t o = static_cast<uint32_t>(offset);
        cursor = (o > length) ? end : data + o;
    } else {
        uint32_t back = static_cast<uint32_t>(-static_cast<int64_t>(offset));
        cursor = (back > length) ? data : end - back;
    }
}

void ByteReader::clamp() {
    if (cursor > end) cursor = end;
}

ByteView ByteReader::take(uint32_t n) const {
    return ByteView(cursor, n > remaining() ? remaining() : n);
}
