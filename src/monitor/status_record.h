#pragma once
#include <cstddef>
#include <cstdint>

#include "core/byte_view.h"

// Status record (reply to 0x0500), every field little-endian:
//   0 version (x0.01) | 2 op version (x0.01) | 4 time (32) | 8 whr (32) |
//   12 ... 62 sixteen-bit measurements and event fields |
//   64 ev_value (only when op version >= 300) |
//   base+0 evb_turbine | +2 evb_grid | +4 evb_system | +6 evb_slave | +8 access | +10 timer
// where base is 66 when op version >= 300, else 64.
constexpr uint32_t kStatusVersionOffset = 0;
constexpr uint32_t kStatusOpVersionOffset = 2;
constexpr uint32_t kStatusFirstFieldOffset = 4;
constexpr uint32_t kOpVersionWithEventValue = 300;

// Offsets of the fields that the fixed-form views read.
constexpr uint32_t kOffsetWhr = 8;
constexpr uint32_t kOffsetVoltsIn = 12;
constexpr uint32_t kOffsetVoltsDc = 14;
constexpr uint32_t kOffsetVoltsLine1 = 16;
constexpr uint32_t kOffsetVoltsLine2 = 18;
constexpr uint32_t kOffsetPowerOut = 26;
constexpr uint32_t kOffsetPowerRequest = 28;
constexpr uint32_t kOffsetFreqLine = 32;
constexpr uint32_t kOffsetFreqInverter = 34;
constexpr uint32_t kOffsetRpm = 38;
constexpr uint32_t kOffsetTsr = 42;
constexpr uint32_t kOffsetTempAmbient = 56;
constexpr uint32_t kOffsetEventCount = 58;
constexpr uint32_t kOffsetEventLast = 60;
// Offsets from the event-bits base.
constexpr uint32_t kEventBitsTurbine = 0;
constexpr uint32_t kEventBitsGrid = 2;
constexpr uint32_t kEventBitsSystem = 4;
constexpr uint32_t kEventBitsTimer = 10;

// Kind bits of a status field.
constexpr uint16_t kField32Bit = 0x0004;
constexpr uint16_t kFieldTenths = 0x0010;
constexpr uint16_t kFieldHundredths = 0x0020;
constexpr uint16_t kFieldFahrenheit = 0x0040;  // Celsius to Fahrenheit after the scaling
constexpr uint16_t kFieldSigned = 0x0100;
constexpr uint16_t kFieldClock = 0x0200;  // seconds since 1970 UTC
constexpr uint16_t kFieldOp300Only = 0x1000;
constexpr uint16_t kFieldScaled = kFieldTenths | kFieldHundredths | kFieldFahrenheit;

// Level bits: bit n shows the field at detail level n; level 1 shows every field.
constexpr uint16_t kLevelAll = 0x0002;

// One field of the status record, in record order from "time" on.  `name`,
// `format`, `kind` and `levels` serve the machine-readable "DECI" line;
// `tableName` and `tableScale` (0: none) the field table view.
struct StatusField {
    const char* format;
    const char* name;
    uint16_t kind;
    uint16_t levels;
    const char* tableName;
    double tableScale;
    // The field's name in the status record (--json): it says its unit.
    const char* recordName;
};

constexpr size_t kStatusFieldCount = 35;
extern const StatusField kStatusFields[kStatusFieldCount];

struct StateName {
    uint16_t mask;
    const char* name;
};
constexpr size_t kStateNameCount = 8;
extern const StateName kStateNames[kStateNameCount];

struct GridBitName {
    uint16_t bit;
    const char* name;
};
constexpr size_t kGridBitNameCount = 13;
extern const GridBitName kGridBitNames[kGridBitNameCount];

// The state name of an "evb_system" value: the first entry sharing a bit with
// it; 0 is "Normal".
const char* stateName(uint16_t evbSystem);

// Offset of "evb_turbine", the first of the six event-bit fields.
uint32_t eventBitsBase(uint32_t opVersion);

// Bytes of a status field of this kind (2 or 4).
inline uint32_t statusFieldWidth(uint16_t kind) {
    return (kind & kField32Bit) ? 4 : 2;
}

// Little-endian words at an offset of a payload.  A field that the payload
// does not hold entirely reads as 0: the fixed-form views print 0 for it and
// never look past the payload.
uint16_t statusWord16(const ByteView& payload, uint32_t offset);
uint32_t statusWord32(const ByteView& payload, uint32_t offset);
