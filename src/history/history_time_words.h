#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// The times --from and --to take (docs/history.md):
//   2026-12-31T10:00:00Z   ISO 8601 in UTC, to the second
//   2026-12-31             that day's 00:00:00 UTC
//   now                    the time now
//   -90s -15m -2h -7d      that long before now (seconds, minutes, hours, days)
// now is passed in, so the words read the same in a test as at the site.
// Nothing for any other text.
std::optional<int64_t> historyTimeOfWord(std::string_view text, int64_t now);
