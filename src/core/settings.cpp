#include "core/settings.h"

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
