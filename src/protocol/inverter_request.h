#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/byte_buffer.h"
#include "protocol/sequence_counter.h"

// Terminates an argument list; never written.
constexpr uint32_t kArgsEnd = 0xFFFFFFFF;
// Service byte of every application request.
constexpr uint8_t kServiceApplication = 10;

// Security state set by the security-level request; level 0 means none.  The
// mask is the firmware's, kept with the challenges it is combined with.
struct SecurityState {
    int32_t level = 0;
    uint16_t challengeA = 0;
    uint16_t challengeB = 0;
    uint16_t mask = 0;
};

// Inverter request packet, little-endian:
//   0 address (3) | 3 service | 4 seq (bits 0-5) + kind (bits 6-7) | 5 code (2) |
//   7 security code (2) | 9 16-bit argument words ... | CRC-16/ARC (2, low first)
// The wire form frames it with 10 01 ... 10 03 and doubles every 0x10.
class InverterRequest {
  public:
    void clear() { packet.clear(); }
    void setHeader(uint16_t code, uint8_t service, uint32_t sequence, uint32_t address);
    void appendByte(uint8_t value) { packet.appendByte(value); }
    void appendWord(uint16_t value);
    void appendBytes(const ByteView& bytes) { packet.appendBytes(bytes); }
    // Stamps the security code of the level in force, computes the CRC and
    // frames the packet.  Empty when the packet does not hold a whole header.
    ByteView wireForm(const SecurityState& security);
    // The next sequence number in the packet, taken from the run's counter.
    void advanceSequence(SequenceCounter& sequence);

    // The unframed packet without CRC, and its framed form last built.
    ByteBuffer packet;
    ByteBuffer wire;
};

// The security code for a packet's sequence byte; 0 while no level is in force.
uint16_t securityCode(const SecurityState& security, uint8_t sequenceByte);

// setHeader, then each word as a 16-bit argument up to kArgsEnd.
void buildRequest(InverterRequest& request, uint16_t code, uint8_t service, uint32_t sequence,
                  uint32_t address, std::initializer_list<uint32_t> words);

// A value as a 16-bit argument word.  Callers pass every signed or wider
// value through it: the mask also keeps a -1 from reading as kArgsEnd, which
// would cut the argument list short.
inline uint32_t argumentWord(int64_t value) {
    return static_cast<uint32_t>(value) & 0xFFFF;
}
