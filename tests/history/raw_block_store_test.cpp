// The raw points as the writer keeps them in blocks and the reader reads
// them back: across block boundaries, with the clock set back, and with a
// block damaged in the file.
#include "history/raw_block_store.h"

#include <gtest/gtest.h>

#include "history/history_row_stream.h"
#include "history_fixture.h"

namespace {

HistoryRow powerRow(int64_t power) {
    return HistoryRow{"1", true, "", {{"power_w", power}}};
}

// "time-kNoon=power" of each point, in order.
std::vector<std::string> pointsText(const std::vector<HistoryReader::Point>& points) {
    std::vector<std::string> text;
    for (const HistoryReader::Point& p : points)
        text.push_back(std::to_string(p.time - kNoon) + "=" +
                       std::to_string(std::get<int64_t>(p.value)));
    return text;
}

std::vector<std::string> expectedPoints(int64_t from, int64_t to, int64_t step) {
    std::vector<std::string> text;
    for (int64_t t = from; t <= to; t += step)
        text.push_back(std::to_string(t) + "=" + std::to_string(t));
    return text;
}

}  // namespace

TEST(RawBlockStore, RangesReadTheSamePointsWhereverTheBlocksBreak) {
    const std::string path = freshHistoryFolder("blocks") + "/history.sqlite";
    {
        auto writer = openWriter(path);
        ASSERT_TRUE(writer);
        // Three and a half blocks of rounds, power the seconds since noon.
        for (int64_t t = 0; t < 10 * (3 * int64_t{kPointsPerBlock} + 32); t += 10)
            ASSERT_EQ(writer->writeRound({kNoon + t, {powerRow(t)}, {}}), "");
    }
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    const int64_t last = 10 * (3 * int64_t{kPointsPerBlock} + 31);
    struct Case {
        int64_t from, to;  // seconds since noon
    };
    // Whole, inside one block, across a boundary, between two points, past both ends.
    const Case cases[] = {{0, last},
                          {15, 95},
                          {630, 650},
                          {625, 625},
                          {-100, 5},
                          {last, last + 999},
                          {last + 1, last + 999},
                          {-9, -1}};
    for (const Case& c : cases) {
        const auto points = reader->rawPoints("1", "power_w", kNoon + c.from, kNoon + c.to);
        ASSERT_TRUE(points) << reader->reason();
        const int64_t first = std::max<int64_t>(0, (c.from + 9) / 10 * 10);
        EXPECT_EQ(pointsText(*points), expectedPoints(first, std::min(c.to, last), 10))
            << c.from << ".." << c.to;
    }
}

TEST(RawBlockStore, APointAtATimeHeldReplacesItAndAnEarlierOneGoesInOrder) {
    const std::string path = freshHistoryFolder("clock") + "/history.sqlite";
    auto writer = openWriter(path);
    ASSERT_TRUE(writer);
    for (int64_t t = 0; t < 10 * 100; t += 10)
        ASSERT_EQ(writer->writeRound({kNoon + t, {powerRow(t)}, {}}), "");
    // The clock set back: a time in the block held, one in an older block,
    // one before every block, and one between two points.
    ASSERT_EQ(writer->writeRound({kNoon + 900, {powerRow(-900)}, {}}), "");
    ASSERT_EQ(writer->writeRound({kNoon + 100, {powerRow(-100)}, {}}), "");
    ASSERT_EQ(writer->writeRound({kNoon - 50, {powerRow(-50)}, {}}), "");
    ASSERT_EQ(writer->writeRound({kNoon + 105, {powerRow(105)}, {}}), "");
    // And on again after the last.
    ASSERT_EQ(writer->writeRound({kNoon + 1000, {powerRow(1000)}, {}}), "");

    std::vector<std::string> expected = {"-50=-50"};
    for (int64_t t = 0; t <= 1000; t += 10) {
        expected.push_back(std::to_string(t) + "=" + std::to_string(t == 900 || t == 100 ? -t : t));
        if (t == 100) expected.push_back("105=105");
    }
    const auto points = openReader(path)->rawPoints("1", "power_w", INT64_MIN, INT64_MAX);
    ASSERT_TRUE(points);
    EXPECT_EQ(pointsText(*points), expected);
    // The rounds of the export too: one row a time, none twice.
    auto reader = openReader(path);
    const HistoryTable table = readHistoryTable(*reader, HistoryQuery{});
    ASSERT_EQ(table.fault, "");
    EXPECT_EQ(table.rows.size(), expected.size());
}

TEST(RawBlockStore, ADamagedBlockIsNamedByTheReaderAndThinnedAwayByTheWriter) {
    const std::string path = freshHistoryFolder("damaged") + "/history.sqlite";
    {
        auto writer = openWriter(path);
        ASSERT_TRUE(writer);
        for (int64_t t = 0; t < 10 * 2 * int64_t{kPointsPerBlock}; t += 10)
            ASSERT_EQ(writer->writeRound({kNoon + t, {powerRow(t)}, {}}), "");
    }
    {
        SqliteDatabase::Opening db = SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
        ASSERT_TRUE(db.database) << db.reason;
        // The first block of power_w cut short.
        ASSERT_TRUE(db.database->execute(
            "UPDATE raw_block SET points = substr(points, 1, 5) WHERE start = 1797249600 AND "
            "series = (SELECT id FROM series WHERE field = 'power_w')"));
    }
    const std::string reason = path +
                               " holds a damaged block of power_w of turbine 1 from "
                               "2026-12-14T12:00:00Z";
    auto reader = openReader(path);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->rawPoints("1", "power_w", INT64_MIN, INT64_MAX));
    EXPECT_EQ(reader->reason(), reason);
    // The export stops there and says why; another field reads on.
    HistoryQuery power;
    power.fields = {"power_w"};
    EXPECT_EQ(readHistoryTable(*reader, power).fault, reason);
    HistoryQuery ok;
    ok.fields = {"ok"};
    EXPECT_EQ(readHistoryTable(*reader, ok).fault, "");
    // A point the clock set back into it cannot go in, and the round says why.
    EXPECT_EQ(openWriter(path)->writeRound({kNoon + 5, {powerRow(5)}, {}}),
              "cannot write a round: " + reason);
    // A retention that reaches the block removes it whole rather than fail
    // each round on it.
    HistoryRetention retention;
    retention.rawSeconds = 10 * int64_t{kPointsPerBlock} * 2 - 5;
    auto writer = openWriter(path, retention);
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->writeRound({kNoon + 10 * 2 * int64_t{kPointsPerBlock}, {powerRow(1)}, {}}),
              "");
    const auto left = openReader(path)->rawPoints("1", "power_w", INT64_MIN, INT64_MAX);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->front().time, kNoon + 10 * int64_t{kPointsPerBlock});
}
