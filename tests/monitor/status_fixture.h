#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/packet_interfaces.h"

// A status record built field by field at the record's own offsets.
struct StatusFixture {
    std::vector<uint8_t> payload;
    uint32_t address = 101;

    explicit StatusFixture(size_t size) : payload(size, 0) {}

    StatusFixture& word16(uint32_t offset, uint16_t value) {
        payload.at(offset) = static_cast<uint8_t>(value & 0xFF);
        payload.at(offset + 1) = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    StatusFixture& word32(uint32_t offset, uint32_t value) {
        word16(offset, static_cast<uint16_t>(value & 0xFFFF));
        return word16(offset + 2, static_cast<uint16_t>(value >> 16));
    }
    InverterReply reply() const {
        return InverterReply{address,
                             ByteView(payload.data(), static_cast<uint32_t>(payload.size()))};
    }
};

// A full record with op version `op`: 78 bytes from op 300 on (ev_value at
// 64, event bits from 66), 76 bytes before (event bits from 64).
StatusFixture sampleStatus(uint16_t op);
