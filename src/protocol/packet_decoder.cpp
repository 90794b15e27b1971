#include <cstdio>

#include "core/byte_reader.h"
#include "core/crc16.h"
#include "core/settings.h"
#include "protocol/packet_interfaces.h"

// Handles the first frame in data: bytes before its start pair are noise, the
// frame ends at 10 03 and whatever follows is left to the next call.
void PacketDecoder::receive(const ByteView& data) {
    packet.clear();
    bool started = false;
    bool escape = false;
    for (uint32_t i = 0; i < data.length; ++i) {
        uint8_t b = data[i];
        if (!escape) {
            if (b == kFrameEscape)
                escape = true;
            else if (started)
                packet.appendByte(b);
            continue;
        }
        escape = false;
        if (b == kFrameStart || b == kFrameStartAlternate) {
            packet.clear();
            started = true;
        } else if (b == kFrameEnd) {
            decodePacket(data);
            return;
        } else if (b == kFrameEscape) {
            if (started) packet.appendByte(kFrameEscape);
        }
        // 0x10 with any other byte: both are dropped.
    }
}

void PacketDecoder::decodePacket(const ByteView& raw) {
    bool valid = false;
    if (packet.length < kMinimumPacketSize) {
        reportShort();
    } else {
        ByteView body(packet.data, packet.length - 2);
        uint16_t computed = crc16BitByBit(body);
        uint16_t received = static_cast<uint16_t>(packet.data[packet.length - 2] |
                                                  (packet.data[packet.length - 1] << 8));
        if (computed != received)
            reportBadCrc(computed, received);
        else
            valid = true;
    }
    if (!valid) {
        if (verbosity) {
            std::printf("From raw: ");
            hexDump(raw);
        }
        return;
    }

    ByteReader header(packet.view());
    uint32_t low = header.readWord16();
    address_ = low | (static_cast<uint32_t>(header.readByte()) << 16);
    header.skip(1);  // service: not interpreted on receive
    uint8_t sequenceAndKind = header.readByte();
    sequence_ = sequenceAndKind & 0x3F;
    kind_ = sequenceAndKind & kKindMask;
    code_ = header.readWord16();
    ++packetsReceived_;
    control(ReplyComplete);
}

void PacketDecoder::reportShort() {
    if (!verbosity) {
        std::printf("~ ");
        return;
    }
    std::printf("Short packet:  ");
    hexDump(packet.view());
}

// The verbose form walks the CRC byte by byte so that a corrupted byte can be
// spotted against a known-good trace.
void PacketDecoder::reportBadCrc(uint16_t computed, uint16_t received) {
    if (!verbosity) {
        std::printf("x ");
        return;
    }
    std::printf("Failed crc: %04x vs %04x [r] \n", computed, received);
    hexDump(packet.view());
    Crc16 running;
    for (uint32_t i = 0; i + 2 < packet.length; ++i) {
        uint16_t value = running.update(packet.data[i]);
        std::printf(" . %02x: %04x\n", packet.data[i], value);
    }
    std::printf(".\n");
}

bool PacketDecoder::reset() {
    packet.clear();
    code_ = 0;
    return true;
}

void PacketDecoder::control(int signal) {
    if (lower) lower->control(signal);
}

ByteView PacketDecoder::payload() const {
    if (packet.length < kMinimumPacketSize) return ByteView();
    return ByteView(packet.data + kPacketHeaderSize, packet.length - kMinimumPacketSize);
}

InverterReply PacketDecoder::reply() const {
    InverterReply r;
    r.address = address_;
    r.payload = payload();
    return r;
}
