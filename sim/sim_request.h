#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One de-framed inverter request as the simulated inverter sees it.
struct SimRequest {
    uint32_t address = 0;  // 24-bit turbine address
    uint8_t service = 0;   // 10 application, 0xBB bootloader
    uint8_t sequence = 0;  // low 6 bits of byte 4
    uint16_t code = 0;
    uint16_t security = 0;
    std::vector<uint8_t> payload;  // argument bytes after the 9-byte header
    // The payload as 16-bit little-endian words (a trailing odd byte is dropped).
    std::vector<uint16_t> words() const {
        std::vector<uint16_t> w;
        for (size_t i = 0; i + 1 < payload.size(); i += 2)
            w.push_back(static_cast<uint16_t>(payload[i] | (payload[i + 1] << 8)));
        return w;
    }
    uint16_t word(size_t i) const {
        return i * 2 + 1 < payload.size()
                   ? static_cast<uint16_t>(payload[i * 2] | (payload[i * 2 + 1] << 8))
                   : 0;
    }
};

// What the simulated inverter answers: nothing, or a reply packet of kind 0x80
// with the request's code and this payload.
struct SimReply {
    bool send = false;
    std::vector<uint8_t> payload;

    void word(uint16_t w) {
        payload.push_back(static_cast<uint8_t>(w & 0xFF));
        payload.push_back(static_cast<uint8_t>(w >> 8));
    }
    void word32(uint32_t v) {
        word(static_cast<uint16_t>(v & 0xFFFF));
        word(static_cast<uint16_t>(v >> 16));
    }
};
