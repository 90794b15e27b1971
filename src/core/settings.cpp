#include "core/settings.h"

#include <cstdio>
#include <ctime>

uint32_t initialSequenceNumber() {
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
