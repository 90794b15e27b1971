#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "history/raw_point_block.h"
#include "history/sqlite_database.h"

// The writer's side of the raw points (history/raw_point_block.h): the last
// block of each series it wrote to is held in memory and grows a point a
// round, and each round writes the blocks it grew, once each, inside the
// round's transaction.  A point at a time its series already holds replaces
// the one there, and a point before the last one (the clock set back) goes
// into the block of its time, as the rows of one key per point did.
class RawBlockStore {
  public:
    explicit RawBlockStore(SqliteDatabase& database);
    bool prepared() const;

    // False when a statement failed (the database's reason says why) or the
    // block the point belongs to is damaged (damagedBlock() gives its start).
    bool add(int64_t series, int64_t time, const SqlValue& value);
    std::optional<int64_t> damagedBlock() const { return damaged; }
    // Writes every block grown since the last flush.
    bool flush();
    // Removes the series' points before `before`, a bounded share at a time:
    // its first block when every point of it is older (at most
    // kPointsPerBlock points), else that block's older points.  Flushes first.
    bool thin(int64_t series, int64_t before);
    // Drops what is held, after the transaction it was written in rolled back.
    void forget() { lastBlocks.clear(); }

  private:
    struct Block {
        bool exists = false;  // false: the series has no block yet
        bool grown = false;   // changed since written
        int64_t start = 0;
        int64_t last = 0;
        int64_t count = 0;
        std::string bytes;
    };
    // The block of a series that starts at or before `time` (INT64_MAX: its
    // last); not `exists` when it has none.  False when the statement failed.
    bool load(int64_t series, int64_t time, Block& block);
    bool write(int64_t series, const Block& block);
    // Puts the point into a block that holds its time, by decoding it.
    bool merge(Block& block, int64_t time, const SqlValue& value);
    // A row of (start, last, count, points) into `block`.
    static void readBlockRow(const SqliteStatement& statement, Block& block);
    static Block startBlock(int64_t time, const SqlValue& value);

    SqliteDatabase& database;
    SqliteStatement selectBlock;
    SqliteStatement selectFirst;
    SqliteStatement upsertBlock;
    SqliteStatement deleteBlock;
    std::unordered_map<int64_t, Block> lastBlocks;
    std::optional<int64_t> damaged;  // the start of the damaged block add() met
};
