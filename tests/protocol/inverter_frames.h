#pragma once
#include <cstdint>
#include <vector>

#include "core/crc16.h"

// Inverter packets as the turbine side sees them, built and taken apart here
// without the code under test, so that the tests compare against an
// independent reading of the wire format.

// address (3) | service | seq+kind | code (2) | security (2) | payload
inline std::vector<uint8_t> packetBytes(uint32_t address, uint8_t service, uint8_t sequenceAndKind,
                                        uint16_t code, uint16_t security,
                                        const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> p = {static_cast<uint8_t>(address),
                              static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address >> 16),
                              service,
                              sequenceAndKind,
                              static_cast<uint8_t>(code),
                              static_cast<uint8_t>(code >> 8),
                              static_cast<uint8_t>(security),
                              static_cast<uint8_t>(security >> 8)};
    for (uint8_t b : payload) p.push_back(b);
    return p;
}

inline std::vector<uint8_t> withCrc(std::vector<uint8_t> packet) {
    Crc16 crc;
    for (uint8_t b : packet) crc.update(b);
    packet.push_back(static_cast<uint8_t>(crc.value()));
    packet.push_back(static_cast<uint8_t>(crc.value() >> 8));
    return packet;
}

// 10 01 | bytes with every 0x10 doubled | 10 03
inline std::vector<uint8_t> framed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out = {0x10, 0x01};
    for (uint8_t b : bytes) {
        out.push_back(b);
        if (b == 0x10) out.push_back(b);
    }
    out.push_back(0x10);
    out.push_back(0x03);
    return out;
}

// A reply of kind 0x80 from the given turbine.
inline std::vector<uint8_t> replyFrame(uint32_t address, uint16_t code,
                                       const std::vector<uint8_t>& payload = {},
                                       uint8_t kind = 0x80, uint8_t sequence = 0) {
    return framed(
        withCrc(packetBytes(address, 10, static_cast<uint8_t>(kind | sequence), code, 0, payload)));
}

inline std::vector<uint8_t> wordBytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

// A request as the inverter reads it.
struct SentRequest {
    bool valid = false;  // framed correctly, whole header, CRC right
    uint32_t address = 0;
    uint8_t service = 0;
    uint8_t sequenceByte = 0;
    uint16_t code = 0;
    uint16_t security = 0;
    std::vector<uint16_t> words;
};

// Takes apart exactly one frame 10 01 ... 10 03 (nothing before or after).
inline SentRequest parseRequest(const std::vector<uint8_t>& wire) {
    SentRequest r;
    if (wire.size() < 4 || wire[0] != 0x10 || wire[1] != 0x01) return r;
    if (wire[wire.size() - 2] != 0x10 || wire.back() != 0x03) return r;
    std::vector<uint8_t> p;
    for (size_t i = 2; i + 2 < wire.size(); ++i) {
        if (wire[i] == 0x10) {
            if (i + 3 >= wire.size() || wire[i + 1] != 0x10) return r;  // lone 0x10
            ++i;
        }
        p.push_back(wire[i]);
    }
    if (p.size() < 11 || (p.size() - 11) % 2 != 0) return r;
    Crc16 crc;
    for (size_t i = 0; i + 2 < p.size(); ++i) crc.update(p[i]);
    if (crc.value() != (p[p.size() - 2] | (p[p.size() - 1] << 8))) return r;
    r.address = p[0] | (p[1] << 8) | (p[2] << 16);
    r.service = p[3];
    r.sequenceByte = p[4];
    r.code = static_cast<uint16_t>(p[5] | (p[6] << 8));
    r.security = static_cast<uint16_t>(p[7] | (p[8] << 8));
    for (size_t i = 9; i + 2 < p.size(); i += 2) {
        r.words.push_back(static_cast<uint16_t>(p[i] | (p[i + 1] << 8)));
    }
    r.valid = true;
    return r;
}
