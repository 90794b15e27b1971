#pragma once
#include <cstdint>
#include <string>

// How long the writer keeps each step of the history.  Raw rows are thinned
// to what the retention keeps as each round is written; the minute averages
// are kept a year; the daily energy is never thinned.
struct HistoryRetention {
    int64_t rawSeconds = 30 * 86400;
    int64_t minuteSeconds = 365 * 86400;
};

// The word that sets the raw retention: --keep-raw DAYS.
inline constexpr char kKeepRawWord[] = "--keep-raw";
inline constexpr int64_t kLongestRawDays = 365;

// DAYS of --keep-raw (1 to kLongestRawDays) into retention; else the reason,
// naming the text.  Empty when taken.
std::string readKeepRawDays(const std::string& text, HistoryRetention& retention);
