#include "site/link_check.h"

#include <gtest/gtest.h>

#include "link/radio_address.h"

namespace {

const RecordValue& fieldOf(const Record& record, const std::string& name) {
    for (const NamedValue& field : record.fields)
        if (field.name == name) return field.value;
    static const RecordValue missing = std::string("no such field");
    ADD_FAILURE() << "no field " << name;
    return missing;
}

}  // namespace

// The record and the summary line are two renderings of one check: the
// record's round trips are the milliseconds the line prints, ties included.
TEST(LinkCheck, TheRecordSaysTheRoundTripsTheSummaryPrints) {
    LinkCheck check;
    check.probes = 5;
    check.answered = 3;
    check.roundTripMs = {7.4, 12.5, 38.355};
    check.signalDbm = -40;
    ASSERT_NE(check.summary().find(", round trip 7/12/38 ms (min/median/max)"), std::string::npos)
        << check.summary();

    const Record record = linkCheckRecord(check, 0);
    EXPECT_EQ(fieldOf(record, "round_trip_min_ms"), RecordValue(int64_t{7}));
    EXPECT_EQ(fieldOf(record, "round_trip_median_ms"), RecordValue(int64_t{12}));
    EXPECT_EQ(fieldOf(record, "round_trip_max_ms"), RecordValue(int64_t{38}));
    EXPECT_EQ(fieldOf(record, "verdict"), RecordValue(std::string("fair")));

    check.answered = 0;
    check.roundTripMs.clear();
    const Record silent = linkCheckRecord(check, 0);
    for (const char* name : {"round_trip_min_ms", "round_trip_median_ms", "round_trip_max_ms"})
        EXPECT_EQ(fieldOf(silent, name), RecordValue(nullptr)) << name;
}

// The line names the module by its node when the check knows it, else by
// its radio address alone.
TEST(LinkCheck, TheLineNamesTheModuleThenSaysTheSummary) {
    LinkCheck check;
    ASSERT_TRUE(parseRadioAddress("0013a20040000102-1002", check.radio));
    check.probes = 5;
    check.answered = 5;
    check.roundTripMs = {7.4, 8.0, 8.2, 9.0, 12.6};
    check.signalDbm = -40;
    const std::string summary =
        "5 of 5 probes answered, 0 undelivered, 0 radio retries, round trip 7/8/13 ms "
        "(min/median/max), signal -40 dBm: good\n";
    EXPECT_EQ(linkCheckText(check), "radio 0013a200-40000102: " + summary);
    check.name = "TURBINE-2";
    EXPECT_EQ(linkCheckText(check), "TURBINE-2 (radio 0013a200-40000102): " + summary);
}
