#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "sim/sim_request.h"
#include "sim/sim_site.h"

// Runs a simulated site in virtual time for the tests: frames go in at the
// current time, and everything the local module writes comes back as frames
// with the time their last byte arrived.
struct ReceivedFrame {
    int64_t atUs;
    std::vector<uint8_t> data;  // frame data, API id first
};

class SiteDriver {
  public:
    explicit SiteDriver(const std::string& options = "");

    // Writes one API frame with this frame data at the current time.
    void send(const std::vector<uint8_t>& frameData);
    // Runs the site for the given time; returns the frames that arrived.
    std::vector<ReceivedFrame> run(int64_t forUs = 2000000);
    // send + run.
    std::vector<ReceivedFrame> exchange(const std::vector<uint8_t>& frameData,
                                        int64_t forUs = 2000000);

    SimOptions options;
    std::unique_ptr<SimSite> site;
    int64_t now = 5000000;
    uint32_t checksumFailures = 0;
    static constexpr int64_t kHostStart = 1700000000;
};

// Frame data of a transmit request (API 0x10) with this radio data.
std::vector<uint8_t> transmitRequest(uint8_t frameId, uint64_t dest64, uint16_t dest16,
                                     const std::vector<uint8_t>& data);
// An inverter request as the tool frames it: 10 01, the packet with every 10
// doubled, 10 03; CRC-16/ARC over the packet.
std::vector<uint8_t> framedRequest(uint16_t code, uint32_t address, uint8_t sequence,
                                   const std::vector<uint16_t>& words, uint16_t security = 0,
                                   uint8_t service = 10);
// The radio data of all 0x90 frames, in order.
std::vector<uint8_t> radioData(const std::vector<ReceivedFrame>& frames);
// The frames with one API id.
std::vector<ReceivedFrame> framesOf(const std::vector<ReceivedFrame>& frames, uint8_t api);
// The inverter replies in the radio data, unframed with their CRC checked and
// removed (a reply whose CRC fails is left out).
std::vector<std::vector<uint8_t>> inverterReplies(const std::vector<ReceivedFrame>& frames);
