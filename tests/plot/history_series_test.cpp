#include "plot/history_series.h"

#include <gtest/gtest.h>

#include "history/history_writer.h"
#include "support/program_runner.h"

namespace {

std::string folderOf(const std::string& name) {
    const std::string marker = writeTempFile(name, "");
    return marker.substr(0, marker.rfind('/'));
}

}  // namespace

// The series plot draws from a history are the ones it draws from the same
// rounds exported as CSV: failed polls are gaps, turbines in number order.
TEST(HistorySeries, AHistoryGivesTheSeriesOfItsCsvExport) {
    const std::string path = folderOf("series.marker") + "/series.sqlite";
    {
        HistoryWriter::Opening opening = HistoryWriter::open(path);
        ASSERT_TRUE(opening.writer) << opening.reason;
        for (int64_t r = 0; r < 3; ++r) {
            HistoryRound round{1797249600 + 10 * r, {}, {}};
            round.rows.push_back({"10", true, "", {{"power_w", 1000 + r}, {"line1_v", 120.5}}});
            if (r == 1)
                round.rows.push_back({"2", false, "no answer", {}});
            else
                round.rows.push_back({"2", true, "", {{"power_w", 200 + r}, {"line1_v", 119.0}}});
            ASSERT_EQ(opening.writer->writeRound(round), "");
        }
    }
    ASSERT_TRUE(startsAsSqliteFile(path));
    const std::vector<std::string> fields{"power_w", "line1_v"};
    const LoggedSeriesReading fromHistory = readHistorySeries(path, fields);
    ASSERT_EQ(fromHistory.fault, "");
    const RunResult csv = runTurbinectl({"history", "--history", path});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_FALSE(startsAsSqliteFile(writeTempFile("export.csv", csv.out)));
    const LoggedSeriesReading fromCsv = readLoggedSeries("export.csv", csv.out, fields);
    ASSERT_EQ(fromCsv.fault, "");

    EXPECT_EQ(fromHistory.series.firstTime, fromCsv.series.firstTime);
    EXPECT_EQ(fromHistory.series.lastTime, fromCsv.series.lastTime);
    ASSERT_EQ(fromHistory.series.fields.size(), 2u);
    for (size_t f = 0; f < fields.size(); ++f) {
        const FieldSeries& a = fromHistory.series.fields[f];
        const FieldSeries& b = fromCsv.series.fields[f];
        ASSERT_EQ(a.turbines.size(), b.turbines.size());
        for (size_t t = 0; t < a.turbines.size(); ++t) {
            EXPECT_EQ(a.turbines[t].turbine, b.turbines[t].turbine);
            ASSERT_EQ(a.turbines[t].points.size(), b.turbines[t].points.size());
            for (size_t p = 0; p < a.turbines[t].points.size(); ++p) {
                EXPECT_EQ(a.turbines[t].points[p].time, b.turbines[t].points[p].time);
                EXPECT_EQ(a.turbines[t].points[p].value, b.turbines[t].points[p].value);
            }
        }
    }
    EXPECT_EQ(fromHistory.series.fields[0].turbines[0].turbine, "2");
    EXPECT_FALSE(fromHistory.series.fields[0].turbines[0].points[1].value.has_value());
}
