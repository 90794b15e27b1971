#pragma once
#include <cstdint>

#include "link/link.h"

// How persistently one request is sent: how long each attempt waits for its
// answer and how many attempts there are.  Requests take the policy as a
// value; nothing here changes a setting.
struct RetryPolicy {
    uint32_t timeoutMs = 0;
    // Attempts in all; each after the first goes out with the next sequence
    // number (and so a new security code) unless sameSequence is set.
    uint32_t attempts = 1;
    // No answer is awaited: the radio's transmit status is the outcome.
    bool transmitOnly = false;
    // Every attempt repeats the request as it was built.
    bool sameSequence = false;
    // The drain before every frame (link.h): what is still arriving is taken
    // in, for up to three reads of this many ms.
    int drainMs = kSettleDrainMs;
};

// The session's policy: the timeout and retries settings (-d, -r, "set").
RetryPolicy sessionRetryPolicy();

// The session's policy with another time-out per attempt.
RetryPolicy sessionRetryPolicy(uint32_t timeoutMs);
