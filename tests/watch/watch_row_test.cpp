#include "watch/watch_row.h"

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
    // The record's version texts ("3.10") go into the log as the numbers its
    // rows have always held.
    EXPECT_EQ(row[columnOf(header, "version")], "1.23");
    EXPECT_EQ(row[columnOf(header, "op_version")], "3.1");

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
        {nullptr, ""},
        {true, "1"},
        {false, "0"},
        {int64_t{-12}, "-12"},
        {240.5, "240.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::string("RUN"), "RUN"},
    };
    for (const auto& c : cases) EXPECT_EQ(recordValueText(c.value), c.text) << c.text;
}

TEST(WatchRow, AnemometerRowsSummariseTheCountsAndLeaveTheStatusColumnsEmpty) {
    // sample count 7, samples 100, 140, 90, then days 20436 and tick 3600.
    const uint8_t block[] = {7, 0, 100, 0, 140, 0, 90, 0, 0xd4, 0x4f, 0x10, 0x0e};
    WatchPoll poll;
    poll.device = WatchedDevice::Anemometer;
    poll.hostTime = 1765713600;
    poll.answered = true;
    poll.counts = decodeCounts(ByteView(block, sizeof block));

    const Record record = watchRecord(poll);
    EXPECT_EQ(record.command, "watch anem");
    EXPECT_EQ(record.fields, (NamedValues{{"sample_count", int64_t{7}},
                                          {"time_s", int64_t{(3600 + 20436 * 43200) * 2LL}},
                                          {"counts", RecordIntegers{100, 140, 90}},
                                          {"count_mean", 110.0},
                                          {"count_max", int64_t{140}}}));

    const std::vector<std::string> header = watchCsvHeader(AnemometerColumns::With);
    const std::vector<std::string> row = watchCsvRow(poll, AnemometerColumns::With);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[columnOf(header, "turbine")], "anemometer");
    EXPECT_EQ(row[columnOf(header, "power_w")], "");
    EXPECT_EQ(row[columnOf(header, "anem_sample_count")], "7");
    EXPECT_EQ(row[columnOf(header, "anem_count_mean")], "110");
    EXPECT_EQ(row[columnOf(header, "anem_count_max")], "140");
    EXPECT_EQ(watchTableLine(poll),
              "2025-12-14T12:00:00Z    anem sample_count 7 count_mean 110 count_max 140\n");

    // A turbine's row under the same header leaves the anemometer's columns empty.
    // The reply is a view into the fixture, which must outlive the poll.
    const StatusFixture status = sampleStatus(310);
    WatchPoll turbine;
    turbine.turbine = 1;
    turbine.answered = true;
    turbine.reply = status.reply();
    const std::vector<std::string> turbineRow = watchCsvRow(turbine, AnemometerColumns::With);
    ASSERT_EQ(turbineRow.size(), header.size());
    EXPECT_EQ(turbineRow[columnOf(header, "anem_count_mean")], "");
    EXPECT_FALSE(turbineRow[columnOf(header, "power_w")].empty());

    // A block too short for its fixed fields has no numbers, but the row still stands.
    poll.counts = decodeCounts(ByteView(block, 4));
    const Record shortRecord = watchRecord(poll);
    EXPECT_EQ(shortRecord.fields[0], (NamedValue{"sample_count", nullptr}));
    EXPECT_EQ(shortRecord.fields[3], (NamedValue{"count_mean", nullptr}));
    EXPECT_EQ(watchCsvRow(poll, AnemometerColumns::With).size(), header.size());
}
