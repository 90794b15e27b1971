#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "history/history_retention.h"
#include "history/history_round.h"
#include "history/history_schema.h"
#include "history/history_thinning.h"
#include "history/raw_block_store.h"
#include "history/sqlite_database.h"

// The one writer of a history file (docs/history.md): each round in one
// transaction, in WAL mode with a sync at every commit, so a kill or a power
// cut loses at most the round in flight, and readers see whole rounds only.
class HistoryWriter {
  public:
    struct Opening {
        std::unique_ptr<HistoryWriter> writer;  // null when not opened
        std::string reason;                     // then why, naming the file
        int64_t foundVersion = 0;               // the layout version the file had
    };
    // Opens the file, creating it and its folder when missing, and brings
    // its layout to this build's (history/history_schema.h), telling
    // `beforeSteps` first when it has an older one.
    static Opening open(const std::string& path, HistoryRetention retention = {},
                        const HistoryStepsNotice& beforeSteps = {});

    // Writes the round and thins what the retention no longer keeps, as one
    // transaction; empty when committed, else the reason (nothing of the
    // round is kept then).
    std::string writeRound(const HistoryRound& round);

    // The event mark of a device, none when no round gave one.
    std::optional<int64_t> lastEventIndex(const std::string& device);

  private:
    explicit HistoryWriter(std::unique_ptr<SqliteDatabase> database, HistoryRetention retention);
    bool prepareStatements();
    std::optional<int64_t> seriesId(const std::string& device, const std::string& field);
    bool storeValue(const std::string& device, const std::string& field, const SqlValue& value,
                    int64_t time);
    bool storeRow(const HistoryRow& row, int64_t time);

    std::unique_ptr<SqliteDatabase> database;
    RawBlockStore rawBlocks;
    HistoryThinning thinning;
    SqliteStatement findSeries;
    SqliteStatement addSeries;
    SqliteStatement addToMinute;
    SqliteStatement addToDay;
    SqliteStatement setEventMark;
    SqliteStatement readEventMark;
    std::map<std::pair<std::string, std::string>, int64_t> knownSeries;
    bool seriesAdded = false;
    std::string damage;  // the round's damaged block, named, when one stopped it
};
