#include "monitor/watch_row.h"

#include <gtest/gtest.h>

#include "monitor/status_fixture.h"

namespace {

size_t columnOf(const std::vector<std::string>& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

}  // namespace

TEST(WatchRow, AnsweredAndFailedRowsFillEveryColumnOfTheHeader) {
    const std::vector<std::string> header = watchCsvHeader();
    const StatusFixture status = sampleStatus(310);

    WatchPoll answered;
    answered.hostTime = 1765713600;  // 2025-12-14T12:00:00Z
    answered.turbine = 2;
    answered.answered = true;
    answered.reply = status.reply();
    const std::vector<std::string> row = watchCsvRow(answered);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[columnOf(header, "host_time")], "2025-12-14T12:00:00Z");
    EXPECT_EQ(row[columnOf(header, "turbine")], "2");
    EXPECT_EQ(row[columnOf(header, "ok")], "1");
    EXPECT_EQ(row[columnOf(header, "inverter")], "101");
    EXPECT_FALSE(row[columnOf(header, "power_w")].empty());
    EXPECT_EQ(row[columnOf(header, "reason")], "");

    WatchPoll failed;
    failed.hostTime = answered.hostTime;
    failed.turbine = 3;
    failed.reason = "no answer from turbine 0, after 4 attempts";
    const std::vector<std::string> silent = watchCsvRow(failed);
    ASSERT_EQ(silent.size(), header.size());
    EXPECT_EQ(silent[columnOf(header, "ok")], "0");
    EXPECT_EQ(silent[columnOf(header, "inverter")], "");
    EXPECT_EQ(silent[columnOf(header, "power_w")], "");
    EXPECT_EQ(silent[columnOf(header, "reason")], failed.reason);
}

TEST(WatchRow, TheCurrentTargetIsNamedByTheInverterThatAnswered) {
    const StatusFixture status = sampleStatus(310);
    WatchPoll poll;
    poll.answered = true;
    poll.reply = status.reply();
    EXPECT_EQ(watchRecord(poll).turbine, 101u);
    EXPECT_NE(watchTableLine(poll).find(" 101 "), std::string::npos) << watchTableLine(poll);
    poll.answered = false;
    poll.reason = "no answer";
    EXPECT_EQ(watchRecord(poll).turbine, 0u);
    EXPECT_NE(watchTableLine(poll).find("target no answer: no answer"), std::string::npos)
        << watchTableLine(poll);
}

TEST(WatchRow, ValuesAreWrittenInTheirShortestExactForm) {
    const struct {
        RecordValue value;
        const char* text;
    } cases[] = {
        {nullptr, ""}, {true, "1"}, {false, "0"}, {int64_t{-12}, "-12"},
        {240.5, "240.5"}, {0.1 + 0.2, "0.30000000000000004"}, {std::string("RUN"), "RUN"},
    };
    for (const auto& c : cases) EXPECT_EQ(recordValueText(c.value), c.text) << c.text;
}
