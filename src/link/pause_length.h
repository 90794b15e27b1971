#pragma once
#include <cstdint>

// A pause longer than an hour is a typing error, and a negative one would
// become weeks in an unsigned sleep; both are clamped.
constexpr int32_t kLongestPauseSeconds = 3600;

// Milliseconds to sleep for a pause of the given seconds.
constexpr int32_t pauseMilliseconds(int32_t seconds) {
    if (seconds < 0) return 0;
    if (seconds > kLongestPauseSeconds) return kLongestPauseSeconds * 1000;
    return seconds * 1000;
}
