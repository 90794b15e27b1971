#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/radio_link.h"
#include "support/pseudo_terminal.h"

// One inverter request as the inverter received it.
struct SeenRequest {
    uint32_t address = 0;
    uint8_t service = 0;
    uint16_t code = 0;
    std::vector<uint8_t> payload;              // after the 9-byte header, without the CRC
    bool crcOk = false;                        // the request's CRC matched its bytes
    std::chrono::steady_clock::time_point at;  // when the request was complete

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

// The bytes between the code under test and the site, counted at both ends of
// the pseudo-terminal.  The site's thread and the kernel's pseudo-terminal
// work may run late on a loaded machine; the port the site connects therefore
// lets a read time-out end only once the traffic has settled: the site has
// taken every byte written to it and every byte it wrote has been read.  An
// answer the site gives is then always seen within the attempt it answers,
// and only a request the site leaves unanswered runs into its time-out.
struct SiteTraffic {
    std::atomic<uint64_t> toSite{0};     // written by the code under test
    std::atomic<uint64_t> taken{0};      // read and acted on by the site
    std::atomic<uint64_t> fromSite{0};   // written by the site
    std::atomic<uint64_t> delivered{0};  // read by the code under test

    bool settled() const { return taken >= toSite && delivered >= fromSite; }
};

// Plays the local radio module and turbine 1's inverter (address 101) on the
// master side of a real pseudo-terminal; the constructor connects the given
// radio link of the code under test to the slave side, the destructor closes
// it again.
// Every transmit request gets a transmit status; the radio data is collected
// until an inverter frame is complete (a long request spans several transmit
// requests), which is recorded and answered by `answer` on the fake's own
// thread.  Replies travel back in receive packets of at most 72 data bytes.
// The code under test waits on the site's traffic, not on the clock (see
// SiteTraffic), so its answer time-outs can be short without making a test
// depend on the machine's load.
class ScriptedInverterSite {
  public:
    using Answer = std::function<FakeReply(const SeenRequest&)>;

    ScriptedInverterSite(RadioLink& link, Answer answer);
    ~ScriptedInverterSite();
    ScriptedInverterSite(const ScriptedInverterSite&) = delete;
    ScriptedInverterSite& operator=(const ScriptedInverterSite&) = delete;

    bool connected() const { return linked; }
    std::vector<SeenRequest> requests();
    void clearRequests();

    static constexpr uint32_t kOwnAddress = 101;

  private:
    void run();
    void takeFrame(const std::vector<uint8_t>& frameData);
    void reply(const SeenRequest& request, uint8_t sequence, const FakeReply& answer);
    void send(const std::vector<uint8_t>& wire);

    PseudoTerminal pty;
    std::shared_ptr<SiteTraffic> traffic = std::make_shared<SiteTraffic>();
    Answer answer;
    std::mutex lock;
    std::vector<SeenRequest> seen;
    std::vector<uint8_t> input;
    std::vector<uint8_t> radioData;
    RadioLink& link;
    bool linked = false;
    bool stopping = false;
    std::thread worker;
};
