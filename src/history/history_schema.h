#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class SqliteDatabase;

// The layout of a history file, numbered in its header (PRAGMA user_version)
// and marked as a history by PRAGMA application_id, so that neither an older
// turbinectl nor another program's database is taken for one.
inline constexpr int64_t kHistoryApplicationId = 0x54434853;  // "TCHS", in the SQL as 1413695571

// One step of the layout, from version `version - 1` to `version`: SQL of
// the program's own, then, when the rows must be rewritten in a way SQL
// cannot say, a conversion (empty when done, else why, naming the file).
// The file is marked with the version after both.
struct HistorySchemaStep {
    int64_t version;
    const char* sql;
    std::string (*convert)(SqliteDatabase& database) = nullptr;
};

// Every step from an empty file on, in order; the last one's version is the
// layout this build writes and reads.
std::span<const HistorySchemaStep> historySchemaSteps();
int64_t currentHistorySchemaVersion();

// What the writer found, and did, when it opened a file.
struct HistorySchemaOutcome {
    bool ready = false;        // the file has the newest layout of steps now
    int64_t foundVersion = 0;  // its version before (0: a new, empty file)
    std::string reason;        // when not ready: why, naming the file
};

// Brings the file to the last version of steps, all the steps it lacks in one
// transaction, so a file is never left between two versions.  Refused,
// untouched: a file of a newer version than steps know, a database of another
// program (another application id, or tables in a file with neither mark).
// `beforeSteps` hears of a file of an older layout (found, then the newest)
// before its steps run: a step may rewrite every row, which takes a while.
using HistoryStepsNotice = std::function<void(int64_t found, int64_t newest)>;
HistorySchemaOutcome migrateHistorySchema(SqliteDatabase& database,
                                          std::span<const HistorySchemaStep> steps,
                                          const HistoryStepsNotice& beforeSteps = {});

// A reader's check, which writes nothing: empty when the file has exactly the
// version this build reads; else the reason, naming the file.
std::string checkHistorySchema(SqliteDatabase& database);
