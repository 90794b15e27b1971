#include "monitor/inverter_clock_forms.h"

#include <gtest/gtest.h>

TEST(InverterClockForms, DateIsUtcAndNeverMadeUpPast2To31) {
    const struct {
        uint32_t seconds;
        const char* expected;
    } cases[] = {
        {0, "+ inv time 1970-01-01 00:00:00\n"},
        {1700000000, "+ inv time 2023-11-14 22:13:20\n"},
        {0x7FFFFFFF, "+ inv time 2038-01-19 03:14:07\n"},
        {0x80000000, "+ inv time 2147483648 s (out of date range)\n"},
        {0xFFFFFFFF, "+ inv time 4294967295 s (out of date range)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inverterTimeText(c.seconds), c.expected) << c.seconds;
    }
    EXPECT_EQ(inverterRawTimeText(0xFFFFFFFF), "+ invtime -1\n");
}

TEST(InverterClockForms, DeltaIsPlainBelow10000SecondsElseHoursMinutesSeconds) {
    const struct {
        int64_t delta;
        const char* expected;
    } cases[] = {
        {0, "+ inv time delta 0\n"},
        {3725, "+ inv time delta 3725\n"},
        {-9999, "+ inv time delta -9999\n"},
        {10000, "+ inv time delta +2:46:40\n"},
        {-11175, "+ inv time delta -3:06:15\n"},
        {4294967295LL, "+ inv time delta +1193046:28:15\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clockDeltaText(c.delta), c.expected) << c.delta;
    }
}

// One record for time, mtime and dt: the date (none from 2^31 s on, as the
// text form says), the unsigned seconds, and the delta against the host.
TEST(InverterClockRecord, DateSecondsAndDeltaAgainstTheHost) {
    const struct {
        uint32_t seconds;
        int64_t host;
        RecordValue date;
        int64_t delta;
    } cases[] = {
        {1700000000, 1700003725, std::string("2023-11-14T22:13:20Z"), -3725},
        {0x7FFFFFFF, 0x7FFFFFFF - 10000, std::string("2038-01-19T03:14:07Z"), 10000},
        {0xFFFFFFFF, 1700000000, nullptr, int64_t{0xFFFFFFFF} - 1700000000},
    };
    for (const auto& c : cases) {
        const Record record = inverterClockRecord("inv dt", 101, c.seconds, c.host);
        EXPECT_EQ(record.command, "inv dt");
        EXPECT_EQ(record.turbine, 101u);
        const NamedValues expected = {{"time_utc", c.date},
                                      {"clock_s", static_cast<int64_t>(c.seconds)},
                                      {"delta_s", c.delta}};
        EXPECT_EQ(record.fields, expected) << c.seconds;
    }
}
