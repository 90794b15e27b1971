#pragma once
#include <cstdint>

// A moment on the simulated site: time since the site started (drives the
// simulated weather and machine) and the host's calendar time (the base of
// the devices' clocks).
struct SimInstant {
    int64_t elapsedMs = 0;
    int64_t hostSeconds = 0;

    int64_t elapsedSeconds() const { return elapsedMs / 1000; }
};
