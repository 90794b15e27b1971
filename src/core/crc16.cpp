#include "core/crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t value = static_cast<uint16_t>(i);
        for (int round = 0; round < 8; ++round) {
            value = (value & 1) ? static_cast<uint16_t>((value >> 1) ^ 0xA001)
                                : static_cast<uint16_t>(value >> 1);
        }
        table[i] = value;
    }
    return table;
}

constexpr auto kTable = makeTable();
static_assert(kTable[1] == 0xC0C1 && kTable[255] == 0x4040);

}  // namespace

uint16_t Crc16::update(uint8_t byte) {
    reg = static_cast<uint16_t>(kTable[(reg ^ byte) & 0xFF] ^ (reg >> 8));
    return reg;
}

void Crc16::update(const ByteView& bytes) {
    for (uint32_t i = 0; i < bytes.length; ++i) update(bytes.data[i]);
}

uint16_t crc16AfterZeros(uint16_t crc, uint64_t zeroBytes) {
    for (uint64_t i = 0; i < zeroBytes; ++i)
        crc = static_cast<uint16_t>(kTable[crc & 0xFF] ^ (crc >> 8));
    return crc;
}

uint16_t crc16Combine(uint16_t crcFirst, uint16_t crcSecond, uint64_t secondLength) {
    return static_cast<uint16_t>(crc16AfterZeros(crcFirst, secondLength) ^ crcSecond);
}

uint32_t reflectBits(uint32_t value, unsigned width) {
    uint32_t result = 0;
    for (unsigned i = 0; i < width && i < 32; ++i) {
        // For a width above 32 the bit's place may lie beyond the result; a
        // shift by 32 or more would be undefined, so such bits drop out.
        unsigned place = width - 1 - i;
        if ((value & (1u << i)) && place < 32) result |= 1u << place;
    }
    return result;
}

uint16_t crc16BitByBit(const ByteView& bytes) {
    uint32_t reg = 0;
    for (uint32_t i = 0; i < bytes.length; ++i) {
        reg ^= reflectBits(bytes.data[i], 8) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x8000) ? ((reg << 1) ^ 0x8005) : (reg << 1);
            reg &= 0xFFFF;
        }
    }
    return static_cast<uint16_t>(reflectBits(reg, 16));
}
