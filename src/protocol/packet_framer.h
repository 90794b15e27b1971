#pragma once
#include <cstdint>

#include "core/byte_buffer.h"
#include "core/crc16.h"

// Writes one inverter frame into a buffer as the packet bytes are given:
//   10 01 | packet bytes, each 0x10 doubled | CRC low, high, each 0x10 doubled | 10 03
// The CRC runs over the packet bytes as given, before doubling.
class PacketFramer {
  public:
    explicit PacketFramer(ByteBuffer& out);
    void appendByte(uint8_t value);
    void appendWord(uint16_t value);
    void appendBytes(const ByteView& bytes);
    // Appends the CRC and the end pair.
    void finish();

  private:
    void appendDoubled(uint8_t value);

    ByteBuffer& out_;
    Crc16 crc_;
};
