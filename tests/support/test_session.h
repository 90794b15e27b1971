#pragma once
#include <cstdint>

#include "protocol/session.h"
#include "protocol/target.h"

// A run as the program entry makes it: the session and the command context
// its commands run in, with the target a test names (turbine, time-out,
// attempts).  Tests of single operations pass `session` and `target()` on;
// tests of commands pass `context`.  Every test makes its own, so nothing of
// one test's run reaches the next.
struct TestRun {
    explicit TestRun(uint32_t turbine = 0, uint32_t timeoutMs = kDefaultTimeoutMs,
                     uint32_t attempts = kDefaultRetries, uint32_t firstSequence = 10)
        : session(firstSequence), context{session, Target{}} {
        context.target.turbine = turbine;
        context.target.policy.timeoutMs = timeoutMs;
        context.target.policy.attempts = attempts;
    }
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    Target& target() { return context.target; }

    Session session;
    CommandContext context;
};
