#pragma once
#include <cstddef>
#include <cstdint>

// Inverter clocks and record stamps: 32-bit seconds since 1970-01-01 00:00 UTC.
//
// Writes "YYYY-MM-DD hh:mm:ss" (UTC) into out.  A stamp of 2^31 s or more has
// no date in the inverter's signed time range; it is written as the unsigned
// count with a note, "<seconds> s (out of date range)", never as a made-up date.
void formatUtcDate(uint32_t seconds, char* out, size_t size);

constexpr size_t kUtcDateSize = 48;
