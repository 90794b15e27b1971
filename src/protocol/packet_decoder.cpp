#include <cstdio>

#include "core/byte_reader.h"
#include "core/crc16.h"
#include "protocol/packet_interfaces.h"

namespace {

//   0 address (3) | 3 service | 4 seq (bits 0-5) + kind (bits 6-7) | 5 code (2)
ReplyHeader readHeader(const ByteView& packet) {
    ByteReader reader(packet);
    ReplyHeader header;
    uint32_t low = reader.readWord16();
    header.address = low | (static_cast<uint32_t>(reader.readByte()) << 16);
    reader.skip(1);  // service: not interpreted on receive
    uint8_t sequenceAndKind = reader.readByte();
    header.sequence = sequenceAndKind & 0x3F;
    header.kind = sequenceAndKind & kKindMask;
    header.code = reader.readWord16();
    return header;
}

ByteView payloadOf(const ByteView& packet) {
    if (packet.length < kMinimumPacketSize) return ByteView();
    return ByteView(packet.data + kPacketHeaderSize, packet.length - kMinimumPacketSize);
}

}  // namespace

// Handles the first frame in data: bytes before its start pair are noise, the
// frame ends at 10 03 and whatever follows is left to the next call.
void PacketDecoder::receive(const ByteView& data) {
    incoming.clear();
    bool started = false;
    bool escape = false;
    for (uint32_t i = 0; i < data.length; ++i) {
        uint8_t b = data[i];
        if (!escape) {
            if (b == kFrameEscape)
                escape = true;
            else if (started)
                incoming.appendByte(b);
            continue;
        }
        escape = false;
        if (b == kFrameStart || b == kFrameStartAlternate) {
            incoming.clear();
            started = true;
        } else if (b == kFrameEnd) {
            decodePacket(data);
            return;
        } else if (b == kFrameEscape) {
            if (started) incoming.appendByte(kFrameEscape);
        }
        // 0x10 with any other byte: both are dropped.
    }
}

void PacketDecoder::decodePacket(const ByteView& raw) {
    bool valid = false;
    if (incoming.length < kMinimumPacketSize) {
        reportShort();
    } else {
        ByteView body(incoming.data, incoming.length - 2);
        uint16_t computed = crc16BitByBit(body);
        uint16_t received = static_cast<uint16_t>(incoming.data[incoming.length - 2] |
                                                  (incoming.data[incoming.length - 1] << 8));
        if (computed != received)
            reportBadCrc(computed, received);
        else
            valid = true;
    }
    if (!valid) {
        if (verbosity && *verbosity) {
            std::fprintf(stderr, "From raw: ");
            hexDump(raw, stderr);
        }
        return;
    }
    ++packetsReceived_;

    const ReplyHeader header = readHeader(incoming.view());
    if (!matcher.active()) {
        keep(incoming, header);
        control(ReplyComplete);
        return;
    }
    // The answer is in: a later packet, a duplicate or not, must not replace it.
    if (answered_) return;
    switch (matcher.judge(header, payloadOf(incoming.view()))) {
        case ReplyVerdict::Answer:
            matcher.noteAnswer(header);
            keep(incoming, header);
            answered_ = true;
            control(ReplyComplete);
            return;
        case ReplyVerdict::Candidate:
            candidate.clear();
            candidate.appendBytes(incoming.view());
            return;
        case ReplyVerdict::Stale:
            ++matcher.staleReplies;
            reportStale(header);
            return;
    }
}

void PacketDecoder::keep(const ByteBuffer& from, const ReplyHeader& header) {
    packet.clear();
    packet.appendBytes(from.view());
    address_ = header.address;
    sequence_ = header.sequence;
    kind_ = header.kind;
    code_ = header.code;
}

void PacketDecoder::adoptCandidate() {
    if (!hasCandidate()) return;
    matcher.adoptCandidate();
    keep(candidate, readHeader(candidate.view()));
    candidate.clear();
    answered_ = true;
}

void PacketDecoder::reportStale(const ReplyHeader& header) {
    if (!verbosity || !*verbosity) return;
    std::fprintf(stderr,
                 "turbinectl: dropped a reply that answers another request (code %04x, "
                 "sequence %u, from turbine %u; awaiting code %04x)\n",
                 static_cast<unsigned>(header.code), static_cast<unsigned>(header.sequence),
                 static_cast<unsigned>(header.address),
                 static_cast<unsigned>(matcher.awaited.code));
}

// The markers are traces: only with -v, on standard error (standard output
// may be a backup file), each a line of its own.  A quiet run learns of a lost
// answer from the command's own reason.
void PacketDecoder::reportShort() {
    if (!verbosity || !*verbosity) return;
    std::fputs("Short packet:  ", stderr);
    hexDump(incoming.view(), stderr);
}

// The verbose form walks the CRC byte by byte so that a corrupted byte can be
// spotted against a known-good trace.
void PacketDecoder::reportBadCrc(uint16_t computed, uint16_t received) {
    if (!verbosity || !*verbosity) return;
    std::fprintf(stderr, "Failed crc: %04x vs %04x [r] \n", computed, received);
    hexDump(incoming.view(), stderr);
    Crc16 running;
    for (uint32_t i = 0; i + 2 < incoming.length; ++i) {
        uint16_t value = running.update(incoming.data[i]);
        std::fprintf(stderr, " . %02x: %04x\n", incoming.data[i], value);
    }
    std::fputs(".\n", stderr);
}

bool PacketDecoder::reset() {
    packet.clear();
    incoming.clear();
    candidate.clear();
    code_ = 0;
    answered_ = false;
    return true;
}

void PacketDecoder::control(int signal) {
    if (lower) lower->control(signal);
}

ByteView PacketDecoder::payload() const {
    return payloadOf(packet.view());
}

OwnedReply PacketDecoder::reply() const {
    const ByteView held = payload();
    return OwnedReply{address_, code_, std::vector<uint8_t>(held.begin(), held.end())};
}
