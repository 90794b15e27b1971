#include "plot/logged_series.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kHeader = "host_time,turbine,ok,power_w,rpm,state,reason\r\n";

// One turbine's points of one field as "time:value" ("time:-" for a gap).
std::string pointsText(const TurbineSeries& series) {
    std::string text;
    for (const SeriesPoint& p : series.points) {
        if (!text.empty()) text += " ";
        text += std::to_string(p.time - 1797249600) + ":" +
                (p.value ? std::to_string(static_cast<int>(*p.value)) : "-");
    }
    return text;
}

TEST(LoggedSeries, GroupsRowsByTurbineWithFailedPollsAsGaps) {
    const std::string log =
        kHeader +
        "2026-12-14T12:00:00Z,10,1,100,200,Running,\r\n"
        "2026-12-14T12:00:01Z,2,1,300,400,Running,\r\n"
        "2026-12-14T12:00:10Z,10,0,,,,\"no answer, 4 attempts\"\r\n"
        "2026-12-14T12:00:11Z,2,1,,401,Running,\r\n"
        // A failed poll of the current target names no turbine: a gap in every line.
        "2026-12-14T12:00:15Z,,0,,,,no answer\n"
        "\r\n"
        "2026-12-14T12:00:20Z,10,1,120,220,Running,\r\n";
    const LoggedSeriesReading reading = readLoggedSeries("site.csv", log, {"rpm", "power_w"});
    ASSERT_EQ(reading.fault, "");
    const LoggedSeries& s = reading.series;
    EXPECT_EQ(s.firstTime, 1797249600);
    EXPECT_EQ(s.lastTime, 1797249620);
    ASSERT_EQ(s.fields.size(), 2u);
    EXPECT_EQ(s.fields[0].field, "rpm");
    EXPECT_EQ(s.fields[1].field, "power_w");
    for (const FieldSeries& field : s.fields) {
        ASSERT_EQ(field.turbines.size(), 2u);
        // In number order, "2" before "10".
        EXPECT_EQ(field.turbines[0].turbine, "2");
        EXPECT_EQ(field.turbines[1].turbine, "10");
    }
    EXPECT_EQ(pointsText(s.fields[0].turbines[0]), "1:400 11:401 15:-");
    EXPECT_EQ(pointsText(s.fields[0].turbines[1]), "0:200 10:- 15:- 20:220");
    // An empty value of an answered poll is a gap too.
    EXPECT_EQ(pointsText(s.fields[1].turbines[0]), "1:300 11:- 15:-");
    EXPECT_EQ(pointsText(s.fields[1].turbines[1]), "0:100 10:- 15:- 20:120");
}

// Each refusal names the file, and the line and the text where there is one.
TEST(LoggedSeries, RefusesWhatIsNoWatchLogNamingFileLineAndValue) {
    const struct {
        std::string text;
        std::vector<std::string> fields;
        const char* fault;
    } cases[] = {
        {"", {"power_w"}, "x.csv is empty; not a watch CSV log"},
        {"time,unit,power_w\r\n1,2,3\r\n",
         {"power_w"},
         "x.csv is not a watch CSV log: its header has no host_time and turbine columns"},
        {kHeader + "2026-12-14T12:00:00Z,1,1,100,200,Running,\r\n",
         {"power_w", "wind_mps"},
         "x.csv has no column 'wind_mps' (the header names the fields; docs/watch.md)"},
        {kHeader, {"power_w"}, "x.csv has no data rows, only its header"},
        {kHeader + "2026-12-14T12:00:00Z,1,1,100,200,Running,\r\n"
                   "2026-12-14T12:00:01Z,1,1,100,200\r\n",
         {"power_w"},
         "x.csv line 3 has 5 fields, the header 7"},
        {kHeader + "2026-12-14T12:00:00Z,1,1,100,200,\"Run\r\nning\",\r\n"
                   "2026-12-14T12:00:01Z,1,1,100,200,Running,,\r\n",
         {"power_w"},
         "x.csv line 4 has 8 fields, the header 7"},
        {kHeader + "2026-12-14 12:00:00,1,1,100,200,Running,\r\n",
         {"power_w"},
         "x.csv line 2: host_time '2026-12-14 12:00:00' is not an ISO 8601 UTC time "
         "(2026-12-14T12:00:00Z)"},
        {kHeader + "2026-02-30T12:00:00Z,1,1,100,200,Running,\r\n",
         {"power_w"},
         "x.csv line 2: host_time '2026-02-30T12:00:00Z' is not an ISO 8601 UTC time "
         "(2026-12-14T12:00:00Z)"},
        {kHeader + "2026-12-14T12:00:00Z,1,1,100,200,Running,\r\n",
         {"state"},
         "x.csv line 2: state 'Running' is not a number"},
        {kHeader + "2026-12-14T12:00:00Z,1,1,1e999,200,Running,\r\n",
         {"power_w"},
         "x.csv line 2: power_w '1e999' is not a number"},
        {kHeader + "2026-12-14T12:00:00Z,1,0,,,,no answer\r\n",
         {"power_w"},
         "x.csv has no value of power_w in any row"},
        {kHeader + "2026-12-14T12:00:00Z,1,1,\"100\r\n",
         {"power_w"},
         "x.csv line 2 ends inside a quoted field; not a CSV file"},
    };
    for (const auto& c : cases) {
        const LoggedSeriesReading reading = readLoggedSeries("x.csv", c.text, c.fields);
        EXPECT_EQ(reading.fault, c.fault) << c.text;
        EXPECT_TRUE(reading.series.fields.empty()) << c.text;
    }
}

TEST(LoggedSeries, ReadsHostTimeAsIsoUtcOnly) {
    const struct {
        const char* text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"2026-12-14T12:00:00Z", 1797249600},        {"1970-01-01T00:00:00Z", 0},
        {"2028-02-29T23:59:59Z", 1835481599},        {"2027-02-29T00:00:00Z", std::nullopt},
        {"2026-12-14T24:00:00Z", std::nullopt},      {"2026-12-14T12:00:00", std::nullopt},
        {"2026-12-14T12:00:00+01:00", std::nullopt}, {"2026-13-01T00:00:00Z", std::nullopt},
        {"20x6-12-14T12:00:00Z", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(isoUtcSeconds(c.text), c.seconds) << c.text;
}

}  // namespace
