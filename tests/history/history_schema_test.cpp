// What the writer and the reader do with a file of each layout version, and
// with files that are not a history at all.
#include "history/history_schema.h"

#include <gtest/gtest.h>

#include <fstream>

#include "history/sqlite_database.h"
#include "history_fixture.h"

namespace {

std::unique_ptr<SqliteDatabase> openDatabase(const std::string& path) {
    SqliteDatabase::Opening opening = SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
    EXPECT_TRUE(opening.database) << opening.reason;
    return std::move(opening.database);
}

int64_t userVersion(const std::string& path) {
    const SqlValue version = openDatabase(path)->single("PRAGMA user_version");
    return std::get<int64_t>(version);
}

}  // namespace

TEST(HistorySchema, AFileIsBroughtToTheNewestVersionOrLeftAsItWasWithTheReason) {
    const std::string folder = freshHistoryFolder("schema");
    struct Case {
        const char* name;
        const char* setup;  // SQL run on the file first; null: a text file
        bool opens;
        const char* reason;  // after the file's name
    };
    const Case cases[] = {
        {"new.sqlite", "", true, ""},
        {"newer.sqlite",
         "PRAGMA application_id = 1413695571; CREATE TABLE series (id); PRAGMA user_version = 7;",
         false,
         " has history layout version 7, newer than this turbinectl knows (2); a newer turbinectl "
         "wrote it"},
        {"other.sqlite", "CREATE TABLE things (a, b); INSERT INTO things VALUES (1, 2);", false,
         " is not a turbinectl history (a database of another program)"},
        {"marked.sqlite", "PRAGMA application_id = 42;", false,
         " is not a turbinectl history (a database of another program)"},
        {"text.sqlite", nullptr, false, ": file is not a database"},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name;
        if (c.setup) {
            ASSERT_TRUE(openDatabase(path)->execute(c.setup)) << c.name;
        } else {
            std::ofstream(path) << "host_time,turbine,ok\r\n";
        }
        const HistoryWriter::Opening opening = HistoryWriter::open(path);
        EXPECT_EQ(opening.writer != nullptr, c.opens) << c.name;
        EXPECT_EQ(opening.reason, c.opens ? "" : path + c.reason) << c.name;
        // The reader refuses the same files for the same reason.
        if (!c.opens) {
            EXPECT_EQ(HistoryReader::open(path).reason, path + c.reason) << c.name;
        }
    }
    EXPECT_EQ(userVersion(folder + "/new.sqlite"), currentHistorySchemaVersion());
    // The refused newer file is untouched: still its own version, still not WAL.
    EXPECT_EQ(userVersion(folder + "/newer.sqlite"), 7);
    EXPECT_EQ(openDatabase(folder + "/newer.sqlite")->single("PRAGMA journal_mode"),
              SqlValue(std::string("delete")));
    EXPECT_EQ(HistoryReader::open(folder + "/missing.sqlite").reason,
              "no history at " + folder + "/missing.sqlite");
}

TEST(HistorySchema, AVersionOneFileHasItsRawRowsMovedIntoBlocksWithEveryValueKept) {
    const std::string path = freshHistoryFolder("version1") + "/history.sqlite";
    {
        // A file as a writer of layout 1 left it: 150 raw rows of turbine 1's
        // power_w, 150 of its ok, of all three types, and an event mark.
        auto database = openDatabase(path);
        ASSERT_TRUE(migrateHistorySchema(*database, historySchemaSteps().first(1)).ready);
        ASSERT_TRUE(database->execute(
            "INSERT INTO series (device, field) VALUES ('1', 'ok'), ('1', 'power_w');"
            "WITH RECURSIVE i(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM i WHERE n < 149) "
            "INSERT INTO raw (series, time, value) SELECT 1, 1797249600 + 10 * n, 1 FROM i "
            "UNION ALL SELECT 2, 1797249600 + 10 * n, CASE n % 3 WHEN 0 THEN n WHEN 1 THEN n + 0.5 "
            "ELSE 'text ' || n END FROM i;"
            "INSERT INTO event_marks VALUES ('1', 5);"));
    }
    const HistoryWriter::Opening opening = HistoryWriter::open(path);
    ASSERT_TRUE(opening.writer) << opening.reason;
    EXPECT_EQ(opening.foundVersion, 1);
    EXPECT_EQ(userVersion(path), currentHistorySchemaVersion());
    EXPECT_EQ(openDatabase(path)->single("SELECT count(*) FROM sqlite_schema WHERE name = 'raw'"),
              SqlValue(int64_t{0}));
    EXPECT_EQ(opening.writer->lastEventIndex("1"), 5);
    const auto points = openReader(path)->rawPoints("1", "power_w", INT64_MIN, INT64_MAX);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 150u);
    for (int64_t n = 0; n < 150; ++n) {
        const SqlValue expected = n % 3 == 0   ? SqlValue(n)
                                  : n % 3 == 1 ? SqlValue(n + 0.5)
                                               : SqlValue("text " + std::to_string(n));
        EXPECT_EQ((*points)[n].time, kNoon + 10 * n);
        EXPECT_EQ((*points)[n].value, expected) << n;
    }
    // The rounds read as before, and the next round goes on after them.
    ASSERT_EQ(opening.writer->writeRound({kNoon + 1500, {turbineRow(1, 9, 120, "Running")}, {}}),
              "");
    EXPECT_EQ(openReader(path)->rawPoints("1", "ok", INT64_MIN, INT64_MAX)->size(), 151u);
}

TEST(HistorySchema, AStepThatFailsLeavesTheFileAtTheVersionItHad) {
    const std::string path = freshHistoryFolder("migration") + "/history.sqlite";
    ASSERT_EQ(
        openWriter(path)->writeRound({kNoon, {turbineRow(1, 700, 120, "Running")}, {{"1", 5}}}),
        "");
    const int64_t current = currentHistorySchemaVersion();
    // A layout of one version more, the test's own: the file above is brought
    // to it, its rows kept.
    std::vector<HistorySchemaStep> steps(historySchemaSteps().begin(), historySchemaSteps().end());
    steps.push_back({current + 1, "ALTER TABLE event_marks ADD COLUMN read_at INTEGER;"});
    auto database = openDatabase(path);
    const HistorySchemaOutcome outcome = migrateHistorySchema(*database, steps);
    EXPECT_TRUE(outcome.ready) << outcome.reason;
    EXPECT_EQ(outcome.foundVersion, current);
    EXPECT_EQ(database->single("PRAGMA user_version"), SqlValue(current + 1));
    EXPECT_EQ(database->single("SELECT last_index FROM event_marks"), SqlValue(int64_t{5}));

    // A step that fails, by its SQL or by its conversion, leaves the file at
    // the version it had.
    steps.push_back({current + 2, "CREATE TABLE series (a);"});
    const HistorySchemaOutcome failed = migrateHistorySchema(*database, steps);
    EXPECT_FALSE(failed.ready);
    EXPECT_EQ(failed.reason, "cannot bring " + path + " to history layout version " +
                                 std::to_string(current + 2) + ": " + path +
                                 ": table series already exists");
    steps.back() = {current + 2, "CREATE TABLE extra (a);",
                    [](SqliteDatabase&) { return std::string("no room for the blocks"); }};
    EXPECT_EQ(migrateHistorySchema(*database, steps).reason,
              "cannot bring " + path + " to history layout version " + std::to_string(current + 2) +
                  ": no room for the blocks");
    EXPECT_EQ(database->single("PRAGMA user_version"), SqlValue(current + 1));
    EXPECT_EQ(database->single("SELECT count(*) FROM sqlite_schema WHERE name = 'extra'"),
              SqlValue(int64_t{0}));
    // This build reads its own version only, and says what to do with another.
    EXPECT_EQ(HistoryReader::open(path).reason,
              path + " has history layout version " + std::to_string(current + 1) +
                  ", newer than this turbinectl knows (" + std::to_string(current) +
                  "); a newer turbinectl wrote it");
}
