#include "watch/watch_row.h"

#include <gtest/gtest.h>

#include <cstring>

#include "monitor/status_fixture.h"

namespace {

// Returns the first column with this name. An unknown name records a failure without ending the
// test, and the 0 returned makes the caller read the first cell.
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
    answered.node = 2;
    answered.answered = true;
    answered.reply = status.reply();
    const std::vector<std::string> row = watchCsvRow(watchRow(answered));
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
    failed.node = 3;
    failed.reason = "no answer from turbine 0, after 4 attempts";
    const std::vector<std::string> silent = watchCsvRow(watchRow(failed));
    ASSERT_EQ(silent.size(), header.size());
    EXPECT_EQ(silent[columnOf(header, "ok")], "0");
    EXPECT_EQ(silent[columnOf(header, "inverter")], "");
    EXPECT_EQ(silent[columnOf(header, "power_w")], "");
    EXPECT_EQ(silent[columnOf(header, "reason")], failed.reason);
}

// Every object says the inverter in "turbine" and the radio module's k in
// "node"; the table, the CSV and the broker's topic go on naming the turbine
// by k (by the answering inverter for the current radio target).
TEST(WatchRow, TheObjectsNameTheInverterAndTheNodeTheTextNamesTheTurbineNumber) {
    const StatusFixture status = sampleStatus(310);  // answers as inverter 101
    const struct {
        uint32_t node;
        bool answered;
        uint32_t turbine;  // of the record and the failure
        RecordValue nodeField;
        const char* shown;  // the turbine column of the table
        const char* csv;    // and of the CSV
    } cases[] = {
        {2, true, 101, int64_t{2}, "2", "2"},
        {3, false, 0, int64_t{3}, "3", "3"},
        {0, true, 101, nullptr, "101", "101"},
        {0, false, 0, nullptr, "target", ""},
    };
    const std::vector<std::string> header = watchCsvHeader();
    for (const auto& c : cases) {
        WatchPoll poll;
        poll.node = c.node;
        poll.answered = c.answered;
        if (c.answered) poll.reply = status.reply();
        poll.reason = "no answer";
        const Record record = watchRecord(poll);
        EXPECT_EQ(record.turbine, c.turbine) << c.node;
        ASSERT_FALSE(record.fields.empty());
        EXPECT_EQ(record.fields[0], (NamedValue{"node", c.nodeField})) << c.node;
        EXPECT_EQ(record.fields[1].name, "inverter");
        if (!c.answered) {
            const RecordFailure failure = watchFailure(poll);
            EXPECT_EQ(failure.command, "watch");
            EXPECT_EQ(failure.turbine, c.turbine);
            EXPECT_EQ(failure.reason, "no answer");
            EXPECT_EQ(failure.fields, (NamedValues{{"node", c.nodeField}})) << c.node;
        }
        EXPECT_EQ(watchTableLine(watchRow(poll)).substr(21, 7),
                  std::string(7 - std::strlen(c.shown), ' ') + c.shown)
            << watchTableLine(watchRow(poll));
        EXPECT_EQ(watchCsvRow(watchRow(poll))[columnOf(header, "turbine")], c.csv) << c.node;
    }
    // The CSV keeps its columns: the node is no column of its own.
    EXPECT_EQ(header[3], "inverter");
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
    const std::vector<std::string> row = watchCsvRow(watchRow(poll), AnemometerColumns::With);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[columnOf(header, "turbine")], "anemometer");
    EXPECT_EQ(row[columnOf(header, "power_w")], "");
    EXPECT_EQ(row[columnOf(header, "anem_sample_count")], "7");
    EXPECT_EQ(row[columnOf(header, "anem_count_mean")], "110");
    EXPECT_EQ(row[columnOf(header, "anem_count_max")], "140");
    EXPECT_EQ(watchTableLine(watchRow(poll)),
              "2025-12-14T12:00:00Z    anem sample_count 7 count_mean 110 count_max 140\n");

    // A turbine's row under the same header leaves the anemometer's columns empty.
    // The reply is a view into the fixture, which must outlive the poll.
    const StatusFixture status = sampleStatus(310);
    WatchPoll turbine;
    turbine.node = 1;
    turbine.answered = true;
    turbine.reply = status.reply();
    const std::vector<std::string> turbineRow =
        watchCsvRow(watchRow(turbine), AnemometerColumns::With);
    ASSERT_EQ(turbineRow.size(), header.size());
    EXPECT_EQ(turbineRow[columnOf(header, "anem_count_mean")], "");
    EXPECT_FALSE(turbineRow[columnOf(header, "power_w")].empty());

    // The anemometer is no turbine: its failure names no node.
    WatchPoll silent = poll;
    silent.answered = false;
    silent.reason = "no answer";
    const RecordFailure failure = watchFailure(silent);
    EXPECT_EQ(failure.command, "watch anem");
    EXPECT_EQ(failure.turbine, 0u);
    EXPECT_TRUE(failure.fields.empty());

    // A block too short for its fixed fields has no numbers, but the row still stands.
    poll.counts = decodeCounts(ByteView(block, 4));
    const Record shortRecord = watchRecord(poll);
    EXPECT_EQ(shortRecord.fields[0], (NamedValue{"sample_count", nullptr}));
    EXPECT_EQ(shortRecord.fields[3], (NamedValue{"count_mean", nullptr}));
    EXPECT_EQ(watchCsvRow(watchRow(poll), AnemometerColumns::With).size(), header.size());
}
