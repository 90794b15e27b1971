#pragma once
#include <cstdint>
#include <vector>

#include "sim/sim_request.h"

// Event codes the simulated inverter logs.
enum SimEventCode : uint16_t {
    kSimEventPowerUp = 0x0001,
    kSimEventGridConnect = 0x0010,
    kSimEventGridLost = 0x0011,
    kSimEventOverspeed = 0x0020,
    kSimEventHighTemp = 0x0030,
    kSimEventEnabled = 0x0040,
    kSimEventDisabled = 0x0041,
    kSimEventLock = 0x0050,
    kSimEventClockSet = 0x0060,
    kSimEventSiteKey = 0x0070,
    kSimEventStall = 0x0080,
};

struct SimEvent {
    uint32_t time = 0;
    uint16_t fraction = 0;  // hundredths of a second
    uint16_t code = 0;
    uint16_t data[3] = {0, 0, 0};
    uint16_t tag = 0;  // the event's number, counting from 1
};

// The inverter's event log, oldest first.  It starts with a seeded history of
// the days before the site started and grows with what happens on the site.
class SimEventLog {
  public:
    // Bit n of silentEvents set: a request for event n gets no answer (the
    // option silent-events), so that a reader's handling of a lost answer
    // can be shown on chosen events.
    SimEventLog(uint64_t seed, int64_t hostSecondsAtStart, uint64_t silentEvents = 0);

    void log(uint32_t time, uint16_t code, uint16_t data1 = 0, uint16_t data2 = 0,
             uint16_t data3 = 0);
    uint32_t count() const { return static_cast<uint32_t>(events.size()); }
    const SimEvent& last() const { return events.back(); }
    // Event number n (1 = oldest); null when there is none.
    const SimEvent* number(uint32_t n) const;
    // False for an event whose request is to go unanswered.
    bool answers(uint32_t n) const { return n >= 64 || ((silent >> n) & 1) == 0; }
    // The count events that lie `offset` events back from the newest, newest
    // first (fewer near the start of the log).
    std::vector<SimEvent> recent(uint32_t count, uint32_t offset) const;

    // Event entry, 16 bytes, little-endian:
    //   time (4) | fraction (2) | code (2) | data1 | data2 | data3 | tag (2)
    static void encode(const SimEvent& event, SimReply& reply);

  private:
    std::vector<SimEvent> events;
    uint64_t silent = 0;
};
