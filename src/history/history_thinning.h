#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_retention.h"
#include "history/raw_block_store.h"
#include "history/sqlite_database.h"

// The thinning of a history to what its retention keeps, done a little with
// every round inside the round's own transaction: each round visits the next
// few devices in turn and deletes at most a fixed count of the oldest rows of
// each of their series (a block of raw points, or kRowsPerSeries minutes), so
// a round's work stays bounded however much a longer pause or a shorter
// retention left behind, and the backlog goes over the following rounds.
// Time is the round's, never the wall clock.
class HistoryThinning {
  public:
    static constexpr size_t kDevicesPerRound = 4;
    static constexpr int64_t kRowsPerSeries = 64;

    HistoryThinning(SqliteDatabase& database, RawBlockStore& rawBlocks, HistoryRetention retention);
    bool prepared() const;

    // The devices and their series, read again after a round added a series.
    bool reloadSeries();
    // Thins the next devices for a round at time now; false when a statement
    // failed (the database's reason says why).
    bool thin(int64_t now);

  private:
    struct DeviceSeries {
        std::string device;
        std::vector<int64_t> series;
    };
    bool thinMinutes(int64_t series, int64_t before);

    RawBlockStore& rawBlocks;
    HistoryRetention retention;
    SqliteStatement listSeries;
    SqliteStatement deleteMinutes;
    std::vector<DeviceSeries> devices;
    size_t nextDevice = 0;
};
