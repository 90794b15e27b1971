#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/session.h"
#include "protocol/target.h"

// A few status queries to the target inverter's bootloader, one attempt
// each, before a long job: how many were answered and how fast.  The
// bootloader-form status query is answered both while the application runs
// and in the bootloader, and its state word says which.
struct LinkProbe {
    uint32_t sent = 0;
    uint32_t answered = 0;
    uint32_t undelivered = 0;         // attempts the radio reported undelivered
    std::vector<double> roundTripMs;  // of the answered probes, ascending
    int32_t lastState = -1;           // the state word of the last answer; -1 without one

    // Too poor to finish a firmware update: fewer than kLeastAnswered of the
    // probes came back.
    bool poor() const { return answered < kLeastAnswered; }
    // "3 of 3 probes answered, 0 undelivered, round trip 9/10/12 ms (min/median/max)"
    std::string figures() const;

    static constexpr uint32_t kMostProbes = 8;
    // Stops probing early.  The verdict needs kLeastAnswered; three answers
    // still give a distinct min, median and max round trip, and a fourth
    // would cost a firmware update one more request.
    static constexpr uint32_t kEnoughAnswers = 3;
    static constexpr uint32_t kLeastAnswered = 2;
};

LinkProbe probeBootloaderLink(Session& session, const Target& target, int drainMs);
