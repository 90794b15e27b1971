// The ISO 8601 text of a time, written by arithmetic, against what the C
// library's gmtime_r makes of the same seconds.
#include "core/utc_time_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>

namespace {

std::string byLibrary(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&t, &parts)) return "?";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace

TEST(UtcTimeText, DaysMonthsAndLeapYearsAsTheLibraryHasThem) {
    const struct {
        int64_t seconds;
        const char* text;
    } known[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {4107542399, "2100-02-28T23:59:59Z"},
        {4107542400, "2100-03-01T00:00:00Z"},
        {1797249600, "2026-12-14T12:00:00Z"},
        {-62167219200, "0000-01-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const auto& k : known) {
        EXPECT_EQ(isoUtcText(k.seconds), k.text) << k.seconds;
        EXPECT_EQ(byLibrary(k.seconds), k.text) << k.seconds;
    }
    // Every 40,000 s from 1900 to 2200, and a spread of others over the
    // four-digit years, to the second.
    for (int64_t t = -2208988800; t < 7258118400; t += 40000)
        ASSERT_EQ(isoUtcText(t), byLibrary(t));
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> any(-62167219200, 253402300799);
    for (int i = 0; i < 100000; ++i) {
        const int64_t t = any(random);
        ASSERT_EQ(isoUtcText(t), byLibrary(t)) << t;
    }
    // Past the four digits the library's text stands.
    EXPECT_EQ(isoUtcText(253402300800), byLibrary(253402300800));
    std::string out = "at ";
    appendIsoUtcText(out, 0);
    EXPECT_EQ(out, "at 1970-01-01T00:00:00Z");
}
