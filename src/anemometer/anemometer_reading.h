#pragma once
#include <cstdint>

#include "core/byte_view.h"

// One decoded anemometer record, counts or values.
struct AnemometerReading {
    uint16_t sampleCount = 0;
    uint32_t timeSeconds = 0;
    ByteView data;          // samples (counts) or items (values), inside the block
    bool complete = false;  // false when the block is shorter than the fixed fields
};

// Length of the fixed fields of both records: sample count, days, ticks.
constexpr uint32_t kAnemometerFixedBytes = 6;

AnemometerReading decodeCounts(const ByteView& block);
AnemometerReading decodeValues(const ByteView& block);

// Readable form, or the one-line "+OK" form when format is 'm' or 'M'.
void printCounts(const AnemometerReading& reading, char format);
void printValues(const AnemometerReading& reading, char format);
