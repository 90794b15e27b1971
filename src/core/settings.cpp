#include "core/settings.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// The clock picks where a run's sequence numbers start, so that two runs in a
// row do not repeat each other's; TURBINECTL_FIRST_SEQUENCE (0 to 63) pins it,
// for tests of what a particular start does.
uint32_t initialSequenceNumber() {
    if (const char* text = std::getenv("TURBINECTL_FIRST_SEQUENCE")) {
        char* end = nullptr;
        const long pinned = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && pinned >= 0 && pinned <= 0x3F)
            return static_cast<uint32_t>(pinned);
    }
    return static_cast<uint32_t>(std::time(nullptr)) & 0x3F;
}

uint32_t verbosity = 0;
uint32_t traceBits = 0;
uint32_t timeout = kDefaultTimeoutMs;
uint32_t retries = kDefaultRetries;
uint32_t sequenceNumber = initialSequenceNumber();
uint32_t targetTurbine = 0;

void resetSettings() {
    verbosity = 0;
    traceBits = 0;
    timeout = kDefaultTimeoutMs;
    retries = kDefaultRetries;
    sequenceNumber = initialSequenceNumber();
    targetTurbine = 0;
}

namespace {
TargetTurbineObserver targetTurbineObserver = nullptr;
}  // namespace

bool setTargetTurbine(int64_t n) {
    if (n < 0 || n > kLargestTurbineNumber) {
        std::fprintf(stderr,
                     "turbinectl: turbine %lld refused: turbine numbers go from 0 to %lld; the "
                     "target stays %u\n",
                     static_cast<long long>(n), static_cast<long long>(kLargestTurbineNumber),
                     targetTurbine);
        return false;
    }
    targetTurbine = static_cast<uint32_t>(n);
    if (targetTurbineObserver) targetTurbineObserver();
    return true;
}

void observeTargetTurbine(TargetTurbineObserver observer) {
    targetTurbineObserver = observer;
}
