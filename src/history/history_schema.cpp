#include "history/history_schema.h"

#include <variant>

#include "history/raw_block_store.h"
#include "history/sqlite_database.h"

namespace {

// Version 1.
//   series        one per device and field: the turbine column of watch --csv
//                 ("3", "anemometer") and a CSV column name ("power_w", "ok")
//   raw           every value of every round, kept for the raw retention
//   minute        the minute's sum and count of its numbers and its last
//                 value (of any type), kept a year; written with each round
//   daily_energy  energy_wh at a device's first and last round of each UTC
//                 day (days since 1970), kept for ever
//   event_marks   the index of the last inverter event a device's events were
//                 read up to
// No column of a value declares a type: SQLite keeps each value with its own
// (integer, real, text).  The keys lead with the series, so a query of one
// field of one device over a time range reads one run of one b-tree.
constexpr char kVersion1[] = R"sql(
PRAGMA application_id = 1413695571;
CREATE TABLE series (
    id INTEGER PRIMARY KEY,
    device TEXT NOT NULL,
    field TEXT NOT NULL,
    UNIQUE (device, field));
CREATE TABLE raw (
    series INTEGER NOT NULL,
    time INTEGER NOT NULL,
    value,
    PRIMARY KEY (series, time)) WITHOUT ROWID;
CREATE TABLE minute (
    series INTEGER NOT NULL,
    time INTEGER NOT NULL,
    sum REAL,
    count INTEGER NOT NULL,
    last,
    PRIMARY KEY (series, time)) WITHOUT ROWID;
CREATE TABLE daily_energy (
    device TEXT NOT NULL,
    day INTEGER NOT NULL,
    first_wh,
    last_wh,
    PRIMARY KEY (device, day)) WITHOUT ROWID;
CREATE TABLE event_marks (
    device TEXT PRIMARY KEY,
    last_index INTEGER NOT NULL) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

// Version 2: the raw points of a series in blocks (history/raw_point_block.h)
// rather than a row each.
//   raw_block     series, the time of its first point (start) and of its
//                 last, how many points it holds, and their bytes
constexpr char kVersion2[] = R"sql(
CREATE TABLE raw_block (
    series INTEGER NOT NULL,
    start INTEGER NOT NULL,
    last INTEGER NOT NULL,
    count INTEGER NOT NULL,
    points BLOB NOT NULL,
    PRIMARY KEY (series, start)) WITHOUT ROWID;
)sql";

// Every raw row of version 1 into the blocks of its series, by time, then
// the old table gone.
std::string moveRawRowsIntoBlocks(SqliteDatabase& database) {
    RawBlockStore blocks(database);
    SqliteStatement rows =
        database.prepare("SELECT series, time, value FROM raw ORDER BY series, time");
    if (!blocks.prepared() || !rows.prepared()) return database.reason();
    SqliteStatement::Step step;
    while ((step = rows.step()) == SqliteStatement::Step::Row)
        if (!blocks.add(rows.integer(0), rows.integer(1), rows.value(2))) return database.reason();
    if (step != SqliteStatement::Step::Done || !blocks.flush()) return database.reason();
    // Finished before the table it reads can be dropped.
    rows = SqliteStatement();
    if (!database.execute("DROP TABLE raw")) return database.reason();
    return "";
}

constexpr HistorySchemaStep kSteps[] = {
    {1, kVersion1},
    {2, kVersion2, moveRawRowsIntoBlocks},
};

struct FileMarks {
    bool read = false;
    int64_t version = 0;
    int64_t applicationId = 0;
    int64_t tables = 0;
};

int64_t integerOf(const SqlValue& value) {
    const int64_t* n = std::get_if<int64_t>(&value);
    return n ? *n : 0;
}

FileMarks readFileMarks(SqliteDatabase& database) {
    FileMarks marks;
    SqliteStatement version = database.prepare("PRAGMA user_version");
    // A file that is no SQLite database fails here ("file is not a database").
    if (!version.prepared() || version.step() != SqliteStatement::Step::Row) return marks;
    marks.version = version.integer(0);
    marks.applicationId = integerOf(database.single("PRAGMA application_id"));
    marks.tables = integerOf(database.single("SELECT count(*) FROM sqlite_schema"));
    marks.read = true;
    return marks;
}

// Empty when a file of these marks may be taken as a history at all.
std::string foreignFileReason(const SqliteDatabase& database, const FileMarks& marks) {
    if (marks.applicationId == kHistoryApplicationId) return "";
    if (marks.applicationId == 0 && marks.version == 0 && marks.tables == 0) return "";
    return database.path() + " is not a turbinectl history (a database of another program)";
}

std::string newerReason(const SqliteDatabase& database, int64_t found, int64_t known) {
    return database.path() + " has history layout version " + std::to_string(found) +
           ", newer than this turbinectl knows (" + std::to_string(known) +
           "); a newer turbinectl wrote it";
}

}  // namespace

std::span<const HistorySchemaStep> historySchemaSteps() {
    return kSteps;
}

int64_t currentHistorySchemaVersion() {
    return kSteps[std::size(kSteps) - 1].version;
}

HistorySchemaOutcome migrateHistorySchema(SqliteDatabase& database,
                                          std::span<const HistorySchemaStep> steps,
                                          const HistoryStepsNotice& beforeSteps) {
    HistorySchemaOutcome outcome;
    const int64_t latest = steps.empty() ? 0 : steps.back().version;
    // IMMEDIATE takes the write lock before the version is read, so two
    // writers starting at once cannot both apply the same step.
    if (!database.execute("BEGIN IMMEDIATE")) {
        outcome.reason = database.reason();
        return outcome;
    }
    const auto refuse = [&](std::string reason) {
        database.execute("ROLLBACK");
        outcome.reason = std::move(reason);
        return outcome;
    };
    const FileMarks marks = readFileMarks(database);
    if (!marks.read) return refuse(database.reason());
    outcome.foundVersion = marks.version;
    if (std::string foreign = foreignFileReason(database, marks); !foreign.empty())
        return refuse(foreign);
    if (marks.version > latest) return refuse(newerReason(database, marks.version, latest));
    if (beforeSteps && marks.version > 0 && marks.version < latest)
        beforeSteps(marks.version, latest);
    for (const HistorySchemaStep& step : steps) {
        if (step.version <= marks.version) continue;
        const auto failed = [&](const std::string& why) {
            return refuse("cannot bring " + database.path() + " to history layout version " +
                          std::to_string(step.version) + ": " + why);
        };
        if (!database.execute(step.sql)) return failed(database.reason());
        if (step.convert) {
            if (std::string why = step.convert(database); !why.empty()) return failed(why);
        }
        // The number is the program's own, not a value from outside.
        const std::string mark = "PRAGMA user_version = " + std::to_string(step.version);
        if (!database.execute(mark.c_str())) return failed(database.reason());
    }
    if (!database.execute("COMMIT")) return refuse(database.reason());
    outcome.ready = true;
    return outcome;
}

std::string checkHistorySchema(SqliteDatabase& database) {
    const FileMarks marks = readFileMarks(database);
    if (!marks.read) return database.reason();
    if (std::string foreign = foreignFileReason(database, marks); !foreign.empty()) return foreign;
    const int64_t known = currentHistorySchemaVersion();
    if (marks.version == 0) return database.path() + " holds no history yet";
    if (marks.version > known) return newerReason(database, marks.version, known);
    if (marks.version < known)
        return database.path() + " has history layout version " + std::to_string(marks.version) +
               "; this turbinectl reads version " + std::to_string(known) +
               " and brings the file to it when it next writes there";
    return "";
}
