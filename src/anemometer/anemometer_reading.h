#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_view.h"
#include "core/record.h"

// One item of a values record.
struct AnemometerItem {
    uint16_t value = 0;
    uint8_t a = 0;
    uint8_t b = 0;
};

// One decoded anemometer record, counts or values, from which its text forms
// and its record are both rendered.
struct AnemometerReading {
    uint16_t sampleCount = 0;
    uint32_t timeSeconds = 0;
    ByteView data;                      // samples (counts) or items (values), inside the block
    bool complete = false;              // false when the block is shorter than the fixed fields
    std::vector<uint16_t> samples;      // counts: the whole 16-bit samples of `data`
    std::vector<AnemometerItem> items;  // values: the whole 4-byte items of `data`
};

// Length of the fixed fields of both records: sample count, days, ticks.
constexpr uint32_t kAnemometerFixedBytes = 6;

AnemometerReading decodeCounts(const ByteView& block);
AnemometerReading decodeValues(const ByteView& block);

// Readable form, or the one-line "+OK" form when format is 'm' or 'M'.
std::string countsText(const AnemometerReading& reading, char format);
std::string valuesText(const AnemometerReading& reading, char format);

// The same readings as records (--json): sample_count, time_s (the
// anemometer's clock, s), then `samples`, one {count} per whole 16-bit sample
// (counts), or `items`, one {value_raw, a, b} per whole 4-byte item (values).
// The anemometer does not say the unit of its numbers, so they are written as
// they come.  A block too short for its fixed fields gives nulls and an empty
// list, as its text form prints no numbers.
Record countsRecord(const char* command, uint32_t turbine, const AnemometerReading& reading);
Record valuesRecord(const char* command, uint32_t turbine, const AnemometerReading& reading);
