// The history's writer and reader against real SQLite files: rounds written
// and read back, the event marks, the thinning on chosen round times.
#include <gtest/gtest.h>

#include "history/history_row_stream.h"
#include "history/history_thinning.h"
#include "history/raw_block_store.h"
#include "history/sqlite_database.h"
#include "history_fixture.h"

namespace {

HistoryTable tableOf(const std::string& path, HistoryQuery query = {}) {
    std::unique_ptr<HistoryReader> reader = openReader(path);
    if (!reader) return {};
    return readHistoryTable(*reader, query);
}

// The value of a column of a table row.
SqlValue cell(const HistoryTable& table, const HistoryTableRow& row, const std::string& column) {
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i] == column) return row.values[i];
    ADD_FAILURE() << "no column " << column;
    return nullptr;
}

}  // namespace

TEST(HistoryStore, RoundsComeBackWithTheirTypesInRoundAndDeviceOrder) {
    const std::string path = freshHistoryFolder("rounds") + "/state/history.sqlite";
    {
        auto writer = openWriter(path);  // makes the folder too
        ASSERT_TRUE(writer);
        HistoryRound first{
            kNoon,
            {turbineRow(10, 760, 120.5, "Running"), turbineRow(2, 150, 119.75, "Waiting")},
            {}};
        first.rows.push_back(
            HistoryRow{"anemometer",
                       true,
                       "",
                       {{"anem_count_mean", 12.5}, {"anem_counts", RecordIntegers{1, 2}}}});
        EXPECT_EQ(writer->writeRound(first), "");
        const HistoryRound second{
            kNoon + 10,
            {turbineRow(10, 780, 120.0, "Running"), failedRow(2, "no answer from TURBINE-2")},
            {}};
        EXPECT_EQ(writer->writeRound(second), "");
    }
    const HistoryTable table = tableOf(path);
    ASSERT_EQ(table.fault, "");
    // watch's column order, the ones it does not know after them, reason last.
    EXPECT_EQ(table.columns, (std::vector<std::string>{"ok", "inverter", "state", "line1_v",
                                                       "power_w", "anem_count_mean", "reason"}));
    ASSERT_EQ(table.rows.size(), 5u);
    // Turbines by number ("2" before "10"), the anemometer after them.
    std::vector<std::string> devices;
    for (const HistoryTableRow& row : table.rows) devices.push_back(row.device);
    EXPECT_EQ(devices, (std::vector<std::string>{"2", "10", "anemometer", "2", "10"}));
    const HistoryTableRow& running = table.rows[1];
    EXPECT_EQ(running.time, kNoon);
    EXPECT_FALSE(running.minute);
    EXPECT_EQ(cell(table, running, "ok"), SqlValue(int64_t{1}));
    EXPECT_EQ(cell(table, running, "power_w"), SqlValue(int64_t{760}));
    EXPECT_EQ(cell(table, running, "line1_v"), SqlValue(120.5));
    EXPECT_EQ(cell(table, running, "state"), SqlValue(std::string("Running")));
    EXPECT_EQ(cell(table, running, "reason"), SqlValue(nullptr));
    EXPECT_EQ(cell(table, table.rows[2], "anem_count_mean"), SqlValue(12.5));
    const HistoryTableRow& failed = table.rows[3];
    EXPECT_EQ(cell(table, failed, "ok"), SqlValue(int64_t{0}));
    EXPECT_EQ(cell(table, failed, "power_w"), SqlValue(nullptr));
    EXPECT_EQ(cell(table, failed, "reason"), SqlValue(std::string("no answer from TURBINE-2")));

    // One device, a time range, fields asked by name.
    HistoryQuery query;
    query.device = "10";
    query.from = kNoon + 5;
    query.fields = {"power_w", "anem_count_max"};
    const HistoryTable one = tableOf(path, query);
    ASSERT_EQ(one.fault, "");
    EXPECT_EQ(one.columns, (std::vector<std::string>{"ok", "power_w", "anem_count_max"}));
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0].values, (std::vector<SqlValue>{int64_t{1}, int64_t{780}, nullptr}));
}

// The export steps each column's series beside the rounds: a round without
// the field reads null, a point of the field at a time no round of its
// device has is passed by, and the query's bounds hold for every column.
TEST(HistoryStore, EachColumnIsMatchedToTheRoundsOfItsDevice) {
    const std::string path = freshHistoryFolder("columns") + "/history.sqlite";
    {
        auto writer = openWriter(path);
        ASSERT_TRUE(writer);
        const HistoryRow stateOnly{"1", true, "", {{"state", std::string("Waiting")}}};
        ASSERT_EQ(writer->writeRound({kNoon, {turbineRow(1, 100, 120, "Running")}, {}}), "");
        ASSERT_EQ(
            writer->writeRound({kNoon + 10, {stateOnly, turbineRow(2, 5, 119, "Running")}, {}}),
            "");
        ASSERT_EQ(writer->writeRound({kNoon + 20, {turbineRow(1, 300, 121, "Running")}, {}}), "");
        ASSERT_EQ(writer->writeRound({kNoon + 30, {turbineRow(1, 400, 121, "Running")}, {}}), "");
    }
    {
        // A power point of turbine 1 between its rounds, with no ok of its own.
        SqliteDatabase::Opening db = SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
        ASSERT_TRUE(db.database) << db.reason;
        RawBlockStore blocks(*db.database);
        const SqlValue series =
            db.database->single("SELECT id FROM series WHERE device = '1' AND field = 'power_w'");
        ASSERT_TRUE(blocks.add(std::get<int64_t>(series), kNoon + 15, int64_t{999}));
        ASSERT_TRUE(blocks.flush());
    }
    std::unique_ptr<HistoryReader> reader = openReader(path);
    ASSERT_TRUE(reader);
    HistoryQuery query;
    query.fields = {"power_w"};
    query.from = kNoon;
    query.to = kNoon + 20;
    HistoryRowStream::Opening opening = HistoryRowStream::open(*reader, query);
    ASSERT_TRUE(opening.stream) << opening.fault;
    EXPECT_EQ(opening.stream->columns(), (std::vector<std::string>{"ok", "power_w"}));
    std::vector<std::string> rows;
    HistoryRowStream::Row row;
    while (opening.stream->next(row)) {
        const std::string power = std::holds_alternative<int64_t>(row.values[1])
                                      ? std::to_string(std::get<int64_t>(row.values[1]))
                                      : "null";
        rows.push_back(std::to_string(row.time - kNoon) + " " + *row.device + " " + power);
    }
    EXPECT_EQ(opening.stream->fault(), "");
    EXPECT_EQ(rows, (std::vector<std::string>{"0 1 100", "10 1 null", "10 2 5", "20 1 300"}));
}

TEST(HistoryStore, UnknownFieldsAndDevicesAreRefusedByName) {
    const std::string path = freshHistoryFolder("refusals") + "/history.sqlite";
    ASSERT_EQ(openWriter(path)->writeRound({kNoon, {turbineRow(1, 5, 120, "Running")}, {}}), "");
    HistoryQuery field;
    field.fields = {"power_w", "powr_w"};
    EXPECT_EQ(tableOf(path, field).fault, path + " has no field 'powr_w'");
    HistoryQuery device;
    device.device = "7";
    EXPECT_EQ(tableOf(path, device).fault, path + " holds no rows of turbine 7");
}

TEST(HistoryStore, EventMarksAreKeptWithTheirRound) {
    const std::string path = freshHistoryFolder("marks") + "/history.sqlite";
    {
        auto writer = openWriter(path);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->lastEventIndex("1"), std::nullopt);
        EXPECT_EQ(
            writer->writeRound({kNoon, {turbineRow(1, 5, 120, "Running")}, {{"1", 41}, {"2", 7}}}),
            "");
        EXPECT_EQ(writer->writeRound({kNoon + 10, {turbineRow(1, 5, 120, "Running")}, {{"1", 43}}}),
                  "");
    }
    auto writer = openWriter(path);
    EXPECT_EQ(writer->lastEventIndex("1"), 43);
    EXPECT_EQ(writer->lastEventIndex("2"), 7);
    EXPECT_EQ(openReader(path)->lastEventIndex("1"), std::optional<std::optional<int64_t>>(43));
}

TEST(HistoryStore, RawRowsGiveWayToMinuteAveragesAfterTheirRetention) {
    const std::string path = freshHistoryFolder("retention") + "/history.sqlite";
    HistoryRetention retention;
    retention.rawSeconds = 3600;
    auto writer = openWriter(path, retention);
    ASSERT_TRUE(writer);
    // Two hours of rounds every 20 s: 3 a minute, power 100, 200, 300 in each
    // minute; one failed poll in the first minute.
    for (int64_t t = 0; t < 7200; t += 20) {
        const int64_t power = 100 * (1 + (t % 60) / 20);
        const HistoryRow row =
            t == 40 ? failedRow(1, "no answer") : turbineRow(1, power, 120, "Running");
        ASSERT_EQ(writer->writeRound({kNoon + t, {row}, {}}), "");
    }
    const HistoryTable table = tableOf(path);
    ASSERT_EQ(table.fault, "");
    // The raw rows of the last hour (from 3600 s before the last round on),
    // minutes before them.
    size_t minutes = 0, raw = 0;
    for (const HistoryTableRow& row : table.rows) (row.minute ? minutes : raw)++;
    EXPECT_EQ(raw, 181u);     // 3580 s back to 7180 s, every 20 s
    EXPECT_EQ(minutes, 59u);  // the minutes that end before the oldest raw row
    const HistoryTableRow& first = table.rows.front();
    EXPECT_TRUE(first.minute);
    EXPECT_EQ(first.time, kNoon);
    // The minute of the failed poll: two answered of three, power 100 and 200.
    EXPECT_EQ(cell(table, first, "ok"), SqlValue(2.0 / 3.0));
    EXPECT_EQ(cell(table, first, "power_w"), SqlValue(150.0));
    EXPECT_EQ(cell(table, first, "state"), SqlValue(std::string("Running")));
    EXPECT_EQ(cell(table, first, "reason"), SqlValue(std::string("no answer")));
    EXPECT_EQ(cell(table, table.rows[1], "power_w"), SqlValue(200.0));
    EXPECT_FALSE(table.rows[59].minute);
    EXPECT_EQ(table.rows[59].time, kNoon + 3580);
}

TEST(HistoryStore, ABacklogIsThinnedABoundedCountOfRowsARound) {
    const std::string path = freshHistoryFolder("backlog") + "/history.sqlite";
    {
        auto writer = openWriter(path);
        ASSERT_TRUE(writer);
        for (int64_t t = 0; t < 1000; ++t)
            ASSERT_EQ(writer->writeRound({kNoon + t, {failedRow(1, "no answer")}, {}}), "");
    }
    // Reopened with one day kept, a day and more later: the thousand rows are
    // all too old, yet each round takes only its share of them.
    HistoryRetention retention;
    retention.rawSeconds = 86400;
    auto writer = openWriter(path, retention);
    const int64_t later = kNoon + 2 * 86400;
    const auto rawRows = [&] {
        auto reader = openReader(path);
        return reader->rawPoints("1", "ok", INT64_MIN, INT64_MAX)->size();
    };
    ASSERT_EQ(writer->writeRound({later, {failedRow(1, "no answer")}, {}}), "");
    EXPECT_EQ(rawRows(), 1000u + 1 - kPointsPerBlock);
    int rounds = 1;
    while (rawRows() > static_cast<size_t>(rounds) && rounds < 100) {
        ASSERT_EQ(writer->writeRound({later + rounds, {failedRow(1, "no answer")}, {}}), "");
        ++rounds;
    }
    // 1000 old rows at a block of 64 a round: 16 rounds, and only the new
    // rows are left.
    EXPECT_EQ(rounds, 16);
    EXPECT_EQ(rawRows(), static_cast<size_t>(rounds));
}

TEST(HistoryStore, MinuteAveragesGoAfterAYearAndTheDailyEnergyStays) {
    const std::string path = freshHistoryFolder("year") + "/history.sqlite";
    auto writer = openWriter(path);
    ASSERT_TRUE(writer);
    const auto energyRow = [](int64_t wh) {
        return HistoryRow{"1", true, "", {{"energy_wh", wh}}};
    };
    // Day 0: 1000 to 1500 Wh; day 1: 1800 and 2000; then 400 days on, 9000.
    const int64_t day0 = kNoon - 12 * 3600;
    ASSERT_EQ(writer->writeRound({day0 + 3600, {energyRow(1000)}, {}}), "");
    ASSERT_EQ(writer->writeRound({day0 + 7200, {energyRow(1500)}, {}}), "");
    ASSERT_EQ(writer->writeRound({day0 + 86400 + 60, {energyRow(1800)}, {}}), "");
    ASSERT_EQ(writer->writeRound({day0 + 86400 + 120, {energyRow(2000)}, {}}), "");
    ASSERT_EQ(writer->writeRound({day0 + 400 * 86400, {energyRow(9000)}, {}}), "");
    auto reader = openReader(path);
    // Only the last round's minute is within the year.
    EXPECT_EQ(reader->minutePoints("1", "energy_wh", INT64_MIN, INT64_MAX)->size(), 1u);
    const auto days = reader->dailyEnergy("1", INT64_MIN, INT64_MAX);
    ASSERT_TRUE(days);
    ASSERT_EQ(days->size(), 3u);
    const int64_t first = day0 / 86400;
    EXPECT_EQ((*days)[0].day, first);
    EXPECT_EQ((*days)[0].producedWh, 500);
    EXPECT_EQ((*days)[1].producedWh, 500);  // 2000 less the 1500 of the day before
    EXPECT_EQ((*days)[2].day, first + 400);
    EXPECT_EQ((*days)[2].lastWh, 9000);
    // A range from day 1 still counts from the day before it.
    const auto fromSecond = reader->dailyEnergy("1", first + 1, first + 1);
    ASSERT_EQ(fromSecond->size(), 1u);
    EXPECT_EQ((*fromSecond)[0].producedWh, 500);
}
