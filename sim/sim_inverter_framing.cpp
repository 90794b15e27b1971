/*
 * Converts between inverter packets and the escaped byte stream on the radio link. Incoming bytes
 * pass through the deframer, which hands over whole packets with their CRC still attached, and
 * simParseRequest() then checks and splits them. Outgoing replies are built with their CRC first
 * and framed last, so the CRC is computed over unescaped bytes.
 */
#include "sim/sim_inverter_framing.h"

#include "core/byte_view.h"
#include "core/crc16.h"

namespace {

uint16_t crcOf(const std::vector<uint8_t>& bytes, size_t count) {
    Crc16 crc;
    crc.update(ByteView(bytes.data(), static_cast<uint32_t>(count)));
    return crc.value();
}

}  // namespace

std::vector<uint8_t> simFramePacket(const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> framed{0x10, 0x01};
    for (uint8_t b : packet) {
        framed.push_back(b);
        // Without the doubling, a 10 03 inside the data would end the frame early; it goes out as
        // 10 10 03.
        if (b == 0x10) framed.push_back(0x10);
    }
    framed.push_back(0x10);
    framed.push_back(0x03);
    return framed;
}

std::vector<uint8_t> simReplyPacket(uint32_t address, const SimRequest& request,
                                    const SimReply& reply) {
    // Kind bits 0x80 join the request's six-bit sequence, so sequence 5 is sent as 0x85. The two
    // zero bytes are the security field.
    std::vector<uint8_t> packet{static_cast<uint8_t>(address & 0xFF),
                                static_cast<uint8_t>((address >> 8) & 0xFF),
                                static_cast<uint8_t>((address >> 16) & 0xFF),
                                request.service,
                                static_cast<uint8_t>(0x80 | (request.sequence & 0x3F)),
                                static_cast<uint8_t>(request.code & 0xFF),
                                static_cast<uint8_t>(request.code >> 8),
                                0,
                                0};
    for (uint8_t b : reply.payload) packet.push_back(b);
    uint16_t crc = crcOf(packet, packet.size());
    packet.push_back(static_cast<uint8_t>(crc & 0xFF));
    packet.push_back(static_cast<uint8_t>(crc >> 8));
    return packet;
}

bool simParseRequest(const std::vector<uint8_t>& packet, SimRequest& request) {
    // Nine header bytes and two CRC bytes make 11, a request with an empty payload. The request is
    // not touched until all checks have passed.
    if (packet.size() < 11) return false;
    size_t body = packet.size() - 2;
    uint16_t sent = static_cast<uint16_t>(packet[body] | (packet[body + 1] << 8));
    if (crcOf(packet, body) != sent) return false;
    if ((packet[4] & 0xC0) != 0) return false;
    request.address = static_cast<uint32_t>(packet[0] | (packet[1] << 8) | (packet[2] << 16));
    request.service = packet[3];
    request.sequence = packet[4] & 0x3F;
    request.code = static_cast<uint16_t>(packet[5] | (packet[6] << 8));
    request.security = static_cast<uint16_t>(packet[7] | (packet[8] << 8));
    request.payload.assign(packet.begin() + 9, packet.begin() + static_cast<std::ptrdiff_t>(body));
    return true;
}

void SimPacketDeframer::reset() {
    started = false;
    escape = false;
    packet.clear();
}

void SimPacketDeframer::feed(const uint8_t* data, size_t count,
                             std::vector<std::vector<uint8_t>>& packets) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = data[i];
        // The flag outlives the call, so a frame split between 10 and 03 still ends properly.
        if (escape) {
            escape = false;
            // A start inside an open frame discards what was collected, so a lost end mark costs
            // only that one frame.
            if (b == 0x01 || b == 0x02) {
                started = true;
                packet.clear();
            } else if (b == 0x03) {
                if (started) packets.push_back(packet);
                started = false;
                packet.clear();
            } else if (b == 0x10 && started) {
                packet.push_back(0x10);
            }
        } else if (b == 0x10) {
            escape = true;
        } else if (started) {
            packet.push_back(b);
        }
        // After this reset, bytes are ignored until the next start mark.
        if (packet.size() > kMaxPacket) reset();
    }
}
