#include "protocol/inverter_request.h"

#include "core/crc16.h"
#include "protocol/packet_framer.h"
#include "protocol/packet_interfaces.h"

namespace {

constexpr uint32_t kSequenceOffset = 4;
constexpr uint32_t kSecurityOffset = 7;

}  // namespace

void InverterRequest::setHeader(uint16_t code, uint8_t service, uint32_t sequence,
                                uint32_t address) {
    packet.clear();
    packet.appendByte(static_cast<uint8_t>(address));
    packet.appendByte(static_cast<uint8_t>(address >> 8));
    packet.appendByte(static_cast<uint8_t>(address >> 16));
    packet.appendByte(service);
    packet.appendByte(static_cast<uint8_t>(sequence & 0x3F));
    packet.appendByte(static_cast<uint8_t>(code));
    packet.appendByte(static_cast<uint8_t>(code >> 8));
    packet.appendByte(0);  // security code, stamped by wireForm
    packet.appendByte(0);
}

void InverterRequest::appendWord(uint16_t value) {
    packet.appendByte(static_cast<uint8_t>(value));
    packet.appendByte(static_cast<uint8_t>(value >> 8));
}

// The security code belongs to the sequence number, so it is stamped for every
// attempt, a code of 0 included: a code left over from the previous attempt
// would not match the new sequence number.
ByteView InverterRequest::wireForm(const SecurityState& security) {
    wire.clear();
    if (packet.length < kPacketHeaderSize) return wire.view();
    uint16_t code = securityCode(security, packet.data[kSequenceOffset]);
    packet.setByte(kSecurityOffset, static_cast<uint8_t>(code));
    packet.setByte(kSecurityOffset + 1, static_cast<uint8_t>(code >> 8));

    PacketFramer framer(wire);
    framer.appendBytes(packet.view());
    framer.finish();
    return wire.view();
}

void InverterRequest::advanceSequence(SequenceCounter& sequence) {
    if (packet.length > kSequenceOffset) {
        uint8_t next = static_cast<uint8_t>((packet.data[kSequenceOffset] + 1) & 0x3F);
        packet.setByte(kSequenceOffset, next);
    }
    sequence.take();
}
