#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"

// Text forms of the inverter clock (reply to 0x0300: 32-bit seconds since
// 1970-01-01 00:00 UTC).

// "+ inv time YYYY-MM-DD hh:mm:ss" (UTC); a clock of 2^31 s or more gives
// "+ inv time <seconds> s (out of date range)".
std::string inverterTimeText(uint32_t seconds);
// "+ invtime <seconds>" as a signed 32-bit number.
std::string inverterRawTimeText(uint32_t seconds);
// "+ inv time delta <d>" for |d| below 10000 s, else "+ inv time delta ±h:mm:ss".
std::string clockDeltaText(int64_t delta);

// The clock as a record, the same for `time`, `mtime` and `dt`: time_utc (ISO
// 8601 UTC, null from 2^31 s on, as the text form gives no date there),
// clock_s (the unsigned seconds) and delta_s (inverter clock minus the host's
// clock `hostSeconds`).
Record inverterClockRecord(const char* command, uint32_t turbine, uint32_t seconds,
                           int64_t hostSeconds);
