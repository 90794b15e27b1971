#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seconds since 1970-01-01 00:00 UTC as ISO 8601 in UTC, "2026-12-14T12:00:00Z".
// Every time a record carries is written this way, whether the inverter's or
// the host's.
std::string isoUtcText(int64_t seconds);
// The same text added to `out`.
void appendIsoUtcText(std::string& out, int64_t seconds);

// "2026-12-14T12:00:00Z" as seconds since 1970; nothing for any other text.
std::optional<int64_t> isoUtcSeconds(std::string_view text);
