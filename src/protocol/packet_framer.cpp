#include "protocol/packet_framer.h"

#include "protocol/packet_interfaces.h"

PacketFramer::PacketFramer(ByteBuffer& out) : out_(out) {
    out_.clear();
    out_.appendByte(kFrameEscape);
    out_.appendByte(kFrameStart);
}

void PacketFramer::appendDoubled(uint8_t value) {
    out_.appendByte(value);
    if (value == kFrameEscape) out_.appendByte(value);
}

void PacketFramer::appendByte(uint8_t value) {
    crc_.update(value);
    appendDoubled(value);
}

void PacketFramer::appendWord(uint16_t value) {
    appendByte(static_cast<uint8_t>(value));
    appendByte(static_cast<uint8_t>(value >> 8));
}

void PacketFramer::appendBytes(const ByteView& bytes) {
    for (uint32_t i = 0; i < bytes.length; ++i) appendByte(bytes[i]);
}

void PacketFramer::finish() {
    uint16_t crc = crc_.value();
    appendDoubled(static_cast<uint8_t>(crc));
    appendDoubled(static_cast<uint8_t>(crc >> 8));
    out_.appendByte(kFrameEscape);
    out_.appendByte(kFrameEnd);
}
