#pragma once
#include <cstdint>

// Print forms of the inverter clock (reply to 0x0300: 32-bit seconds since
// 1970-01-01 00:00 UTC).

// "+ inv time YYYY-MM-DD hh:mm:ss" (UTC); a clock of 2^31 s or more prints
// "+ inv time <seconds> s (out of date range)".
void printInverterTime(uint32_t seconds);
// "+ invtime <seconds>" as a signed 32-bit number.
void printInverterRawTime(uint32_t seconds);
// "+ inv time delta <d>" for |d| below 10000 s, else "+ inv time delta ±h:mm:ss".
void printClockDelta(int64_t delta);
