#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/sim_request.h"

// Serial framing of inverter packets, the same both ways:
//   10 01 | packet, every 10 doubled | 10 03
// packet = address (3, LE) | service | kind<<6 + sequence | code (2, LE) |
//          security (2, LE) | payload | CRC-16/ARC of all before it (2, LE)
// A receiver also takes 10 02 as a start; a 10 followed by any other byte
// is dropped together with that byte.
std::vector<uint8_t> simFramePacket(const std::vector<uint8_t>& packet);

// The unframed reply packet (CRC included) of kind 0x80 to a request.
std::vector<uint8_t> simReplyPacket(uint32_t address, const SimRequest& request,
                                    const SimReply& reply);

// Parses an unframed packet (CRC included); false when it is shorter than 11
// bytes, its CRC is wrong, or it is not a request (kind bits not 0).
bool simParseRequest(const std::vector<uint8_t>& packet, SimRequest& request);

// Collects radio data into unframed packets.  Frames may be split over any
// number of radio packets; bytes outside a frame are ignored.
class SimPacketDeframer {
  public:
    // Feeds bytes; every packet completed by them is appended to `packets`.
    void feed(const uint8_t* data, size_t count, std::vector<std::vector<uint8_t>>& packets);
    void reset();

  private:
    // Longer than any request the tool sends; a frame that grows past it is
    // garbage and dropped.
    static constexpr size_t kMaxPacket = 2048;
    bool started = false;
    bool escape = false;
    std::vector<uint8_t> packet;
};
