#pragma once
#include <cstdint>

#include "link/link.h"

constexpr uint32_t kDefaultTimeoutMs = 1800;
constexpr uint32_t kDefaultRetries = 4;
// A request's frame window that is the run's own (TransmitWindow::runWindow).
constexpr uint32_t kRunWindow = 0;

// How persistently one request is sent: how long each attempt waits for its
// answer and how many attempts there are.  Requests take the policy as a
// value; nothing here changes a setting.
struct RetryPolicy {
    uint32_t timeoutMs = 0;
    // Attempts in all; each after the first goes out with the next sequence
    // number (and so a new security code).
    uint32_t attempts = 1;
    // No answer is awaited: the radio's transmit status is the outcome.
    bool transmitOnly = false;
    // The drain before every frame (link.h); kRunDrain: the run's own.
    int drainMs = kRunDrain;
    // Transmit requests of one request in flight at once when it leaves as
    // several radio frames (protocol/streamed_request.h); 1: each frame
    // waits for the status of the one before; kRunWindow: the run's
    // (--window).  Only the buffer writes stream.
    uint32_t frameWindow = 1;

    // A run's policy before -d, -r or "set" change it.
    static RetryPolicy standard() {
        RetryPolicy policy;
        policy.timeoutMs = kDefaultTimeoutMs;
        policy.attempts = kDefaultRetries;
        return policy;
    }
    // The same policy with another time-out per attempt.
    RetryPolicy withTimeout(uint32_t ms) const {
        RetryPolicy policy = *this;
        policy.timeoutMs = ms;
        return policy;
    }
    RetryPolicy withFrameWindow(uint32_t frames) const {
        RetryPolicy policy = *this;
        policy.frameWindow = frames;
        return policy;
    }
    RetryPolicy withAttempts(uint32_t count) const {
        RetryPolicy policy = *this;
        policy.attempts = count;
        return policy;
    }
};
