#include "monitor/utc_date.h"

#include <cstdio>
#include <ctime>

void formatUtcDate(uint32_t seconds, char* out, size_t size) {
    if (seconds >= 0x80000000u) {
        std::snprintf(out, size, "%u s (out of date range)", seconds);
        return;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) {
        std::snprintf(out, size, "%u s (out of date range)", seconds);
        return;
    }
    std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}
