#include "history/history_retention.h"

#include <charconv>

std::string readKeepRawDays(const std::string& text, HistoryRetention& retention) {
    int64_t days = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, days);
    if (text.empty() || error != std::errc() || end != last || days < 1 || days > kLongestRawDays)
        return std::string(kKeepRawWord) + " needs days from 1 to " +
               std::to_string(kLongestRawDays) + ", not '" + text + "'";
    retention.rawSeconds = days * 86400;
    return "";
}
