#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "link/radio_link.h"
#include "support/virtual_line.h"

// One inverter request as the inverter received it.
struct SeenRequest {
    uint32_t address = 0;
    uint8_t service = 0;
    uint16_t code = 0;
    std::vector<uint8_t> payload;              // after the 9-byte header, without the CRC
    bool crcOk = false;                        // the request's CRC matched its bytes
    std::chrono::steady_clock::time_point at;  // when the request was complete, on the run's clock

    // Argument word i (low byte first), 0 past the end.
    uint16_t word(size_t i) const {
        return 2 * i + 1 < payload.size()
                   ? static_cast<uint16_t>(payload[2 * i] | (payload[2 * i + 1] << 8))
                   : 0;
    }
    std::vector<uint16_t> words() const {
        std::vector<uint16_t> out;
        for (size_t i = 0; 2 * i + 1 < payload.size(); ++i) out.push_back(word(i));
        return out;
    }
};

// What the inverter answers: nothing, or a reply carrying this payload.
struct FakeReply {
    bool send = true;
    std::vector<uint8_t> payload;

    static FakeReply none() { return {false, {}}; }
    static FakeReply words(std::initializer_list<uint16_t> values) {
        FakeReply reply;
        for (uint16_t w : values) reply.addWord(w);
        return reply;
    }
    FakeReply& addWord(uint16_t w) {
        payload.push_back(static_cast<uint8_t>(w & 0xFF));
        payload.push_back(static_cast<uint8_t>(w >> 8));
        return *this;
    }
};

// Plays the local radio module and turbine 1's inverter (address 101) at the
// far end of a virtual line (support/virtual_line.h); the constructor makes it
// the port of the given radio link of the code under test, the destructor
// closes it again.
// Every transmit request gets a transmit status; the radio data is collected
// until an inverter frame is complete (a long request spans several transmit
// requests), which is recorded and answered by `answer` at once, inside the
// write that completed it.  Replies travel back in receive packets of at most
// 72 data bytes.  The line runs on a virtual clock: an answer is always there
// within the attempt it answers, only a request the site leaves unanswered
// runs into its time-out, and that time-out takes no wall time.
class ScriptedInverterSite {
  public:
    using Answer = std::function<FakeReply(const SeenRequest&)>;

    ScriptedInverterSite(RadioLink& link, Answer answer);
    ~ScriptedInverterSite();
    ScriptedInverterSite(const ScriptedInverterSite&) = delete;
    ScriptedInverterSite& operator=(const ScriptedInverterSite&) = delete;

    bool connected() const { return line != nullptr; }
    std::vector<SeenRequest> requests();
    void clearRequests();

    static constexpr uint32_t kOwnAddress = 101;

  private:
    void take(const std::vector<uint8_t>& written);
    void takeFrame(const std::vector<uint8_t>& frameData);
    void reply(const SeenRequest& request, uint8_t sequence, const FakeReply& answer);

    Answer answer;
    std::mutex lock;
    std::vector<SeenRequest> seen;
    std::vector<uint8_t> input;
    std::vector<uint8_t> radioData;
    RadioLink& link;
    std::shared_ptr<VirtualLine> line;
};
