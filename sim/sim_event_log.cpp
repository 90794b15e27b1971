#include "sim/sim_event_log.h"

#include "sim/sim_random.h"

SimEventLog::SimEventLog(uint64_t seed, int64_t hostSecondsAtStart, uint64_t silentEvents)
    : silent(silentEvents) {
    // A week of history: the power-up, then grid drop-outs and the odd
    // overspeed or temperature event, one every half day or so.
    SimRandom random(seed, 0xE7);
    static const uint16_t kHistory[] = {kSimEventGridLost, kSimEventGridConnect, kSimEventOverspeed,
                                        kSimEventGridConnect, kSimEventHighTemp};
    int64_t t = hostSecondsAtStart - 7 * 86400;
    log(static_cast<uint32_t>(t), kSimEventPowerUp, 0x0412);
    for (int i = 0; i < 11; ++i) {
        t += 36000 + random.below(14400);
        uint16_t code = kHistory[random.below(5)];
        log(static_cast<uint32_t>(t), code, static_cast<uint16_t>(random.below(1000)),
            static_cast<uint16_t>(random.below(0x10000)), static_cast<uint16_t>(i));
        events.back().fraction = static_cast<uint16_t>(random.below(100));
    }
}

void SimEventLog::log(uint32_t time, uint16_t code, uint16_t data1, uint16_t data2,
                      uint16_t data3) {
    SimEvent e;
    e.time = time;
    e.code = code;
    e.data[0] = data1;
    e.data[1] = data2;
    e.data[2] = data3;
    e.tag = static_cast<uint16_t>(events.size() + 1);
    events.push_back(e);
}

const SimEvent* SimEventLog::number(uint32_t n) const {
    return n >= 1 && n <= events.size() ? &events[n - 1] : nullptr;
}

std::vector<SimEvent> SimEventLog::recent(uint32_t count, uint32_t offset) const {
    std::vector<SimEvent> out;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t back = static_cast<uint64_t>(offset) + i;
        if (back >= events.size()) break;
        out.push_back(events[events.size() - 1 - back]);
    }
    return out;
}

void SimEventLog::encode(const SimEvent& event, SimReply& reply) {
    reply.word32(event.time);
    reply.word(event.fraction);
    reply.word(event.code);
    for (uint16_t d : event.data) reply.word(d);
    reply.word(event.tag);
}
