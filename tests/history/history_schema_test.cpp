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
         " has history layout version 7, newer than this turbinectl knows (1); a newer turbinectl "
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

TEST(HistorySchema, AnOlderFileGetsTheStepsItLacksAndKeepsItsRows) {
    const std::string path = freshHistoryFolder("migration") + "/history.sqlite";
    ASSERT_EQ(
        openWriter(path)->writeRound({kNoon, {turbineRow(1, 700, 120, "Running")}, {{"1", 5}}}),
        "");
    // A layout of two versions, the second one this test's own: the version 1
    // file above is brought to it, its rows kept.
    std::vector<HistorySchemaStep> steps(historySchemaSteps().begin(), historySchemaSteps().end());
    steps.push_back(
        {2, "ALTER TABLE event_marks ADD COLUMN read_at INTEGER; PRAGMA user_version = 2;"});
    auto database = openDatabase(path);
    const HistorySchemaOutcome outcome = migrateHistorySchema(*database, steps);
    EXPECT_TRUE(outcome.ready) << outcome.reason;
    EXPECT_EQ(outcome.foundVersion, 1);
    EXPECT_EQ(database->single("PRAGMA user_version"), SqlValue(int64_t{2}));
    EXPECT_EQ(database->single("SELECT last_index FROM event_marks"), SqlValue(int64_t{5}));
    EXPECT_EQ(database->single("SELECT count(*) FROM raw"), SqlValue(int64_t{5}));

    // A step that fails leaves the file at the version it had.
    steps.push_back({3, "CREATE TABLE raw (a); PRAGMA user_version = 3;"});
    const HistorySchemaOutcome failed = migrateHistorySchema(*database, steps);
    EXPECT_FALSE(failed.ready);
    EXPECT_EQ(failed.reason, "cannot bring " + path + " to history layout version 3: " + path +
                                 ": table raw already exists");
    EXPECT_EQ(database->single("PRAGMA user_version"), SqlValue(int64_t{2}));
    // This build reads version 1 only, and says what to do with the other.
    EXPECT_EQ(HistoryReader::open(path).reason,
              path +
                  " has history layout version 2, newer than this turbinectl knows (1); a newer "
                  "turbinectl wrote it");
}
