#pragma once
#include <cstdint>

#include "core/byte_view.h"

// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial 0, input and output
// reflected, no final XOR.  Check value of "123456789" is 0xBB3D.
class Crc16 {
  public:
    Crc16() = default;
    void reset() { reg = 0; }
    uint16_t update(uint8_t byte);
    void update(const ByteView& bytes);
    uint16_t value() const { return reg; }

  private:
    uint16_t reg = 0;
};

// The CRC is linear in its input, and with an initial 0 and no final XOR it
// has no constant term: crc(A B) = crc16AfterZeros(crc(A), |B|) ^ crc(B).
// So the CRC of two pieces joined follows from theirs, and the CRC of B from
// those of A B and A, with no pass over the bytes.

// The register holding `crc` run on through `zeroBytes` zero bytes.
uint16_t crc16AfterZeros(uint16_t crc, uint64_t zeroBytes);
// The CRC of A followed by B, from crc(A), crc(B) and B's length.
uint16_t crc16Combine(uint16_t crcFirst, uint16_t crcSecond, uint64_t secondLength);

// The low `width` bits of value in reverse order; width 0 gives 0.
uint32_t reflectBits(uint32_t value, unsigned width);

// The bit-by-bit form over the un-reflected polynomial, used by the inverter
// packet framing and the reply check.  Gives the same result as Crc16.
uint16_t crc16BitByBit(const ByteView& bytes);
