#include "history/raw_block_store.h"

#include <algorithm>
#include <vector>

RawBlockStore::RawBlockStore(SqliteDatabase& database) : database(database) {
    selectBlock = database.prepare(
        "SELECT start, last, count, points FROM raw_block WHERE series = ?1 AND start <= ?2 "
        "ORDER BY start DESC LIMIT 1");
    selectFirst = database.prepare(
        "SELECT start, last, count, points FROM raw_block WHERE series = ?1 "
        "ORDER BY start LIMIT 1");
    upsertBlock = database.prepare(
        "INSERT OR REPLACE INTO raw_block (series, start, last, count, points) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    deleteBlock = database.prepare("DELETE FROM raw_block WHERE series = ?1 AND start = ?2");
}

bool RawBlockStore::prepared() const {
    return selectBlock.prepared() && selectFirst.prepared() && upsertBlock.prepared() &&
           deleteBlock.prepared();
}

void RawBlockStore::readBlockRow(const SqliteStatement& statement, Block& block) {
    block.exists = true;
    block.start = statement.integer(0);
    block.last = statement.integer(1);
    block.count = statement.integer(2);
    const std::string_view points = statement.blob(3);
    block.bytes.assign(points.data(), points.size());
}

bool RawBlockStore::load(int64_t series, int64_t time, Block& block) {
    block = Block{};
    selectBlock.bind(1, series);
    selectBlock.bind(2, time);
    const SqliteStatement::Step step = selectBlock.step();
    if (step == SqliteStatement::Step::Row) readBlockRow(selectBlock, block);
    selectBlock.reset();
    return step != SqliteStatement::Step::Failed;
}

bool RawBlockStore::write(int64_t series, const Block& block) {
    upsertBlock.bind(1, series);
    upsertBlock.bind(2, block.start);
    upsertBlock.bind(3, block.last);
    upsertBlock.bind(4, block.count);
    upsertBlock.bindBlob(5, block.bytes);
    return upsertBlock.run();
}

RawBlockStore::Block RawBlockStore::startBlock(int64_t time, const SqlValue& value) {
    Block block;
    block.exists = block.grown = true;
    block.start = block.last = time;
    block.count = 1;
    appendRawPoint(block.bytes, time, time, value);
    return block;
}

bool RawBlockStore::merge(Block& block, int64_t time, const SqlValue& value) {
    std::vector<RawPoint> points;
    if (!decodeRawPoints(block.bytes, block.start, points)) {
        damaged = block.start;
        return false;
    }
    const auto at = std::lower_bound(points.begin(), points.end(), time,
                                     [](const RawPoint& p, int64_t t) { return p.time < t; });
    if (at != points.end() && at->time == time)
        at->value = value;
    else
        points.insert(at, RawPoint{time, value});
    block.bytes = encodeRawPoints(points);
    block.start = points.front().time;
    block.last = points.back().time;
    block.count = static_cast<int64_t>(points.size());
    block.grown = true;
    return true;
}

bool RawBlockStore::add(int64_t series, int64_t time, const SqlValue& value) {
    damaged.reset();
    auto [held, fresh] = lastBlocks.try_emplace(series);
    Block& last = held->second;
    if (fresh && !load(series, INT64_MAX, last)) {
        lastBlocks.erase(held);
        return false;
    }
    if (!last.exists || (time > last.last && last.count >= static_cast<int64_t>(kPointsPerBlock))) {
        if (last.grown && !write(series, last)) return false;
        last = startBlock(time, value);
        return true;
    }
    if (time > last.last) {
        appendRawPoint(last.bytes, last.last, time, value);
        last.last = time;
        ++last.count;
        last.grown = true;
        return true;
    }
    if (time >= last.start) return merge(last, time, value);
    // Before the block held: into the block of its time, or a block of its own
    // when it is older than the series' first.
    Block older;
    if (!load(series, time, older)) return false;
    if (!older.exists) return write(series, startBlock(time, value));
    return merge(older, time, value) && write(series, older);
}

bool RawBlockStore::flush() {
    for (auto& [series, block] : lastBlocks) {
        if (!block.grown) continue;
        if (!write(series, block)) return false;
        block.grown = false;
    }
    return true;
}

bool RawBlockStore::thin(int64_t series, int64_t before) {
    if (!flush()) return false;
    Block first;
    selectFirst.bind(1, series);
    const SqliteStatement::Step step = selectFirst.step();
    if (step == SqliteStatement::Step::Row) readBlockRow(selectFirst, first);
    selectFirst.reset();
    if (step == SqliteStatement::Step::Failed) return false;
    if (!first.exists || first.start >= before) return true;

    deleteBlock.bind(1, series);
    deleteBlock.bind(2, first.start);
    if (!deleteBlock.run()) return false;
    const auto held = lastBlocks.find(series);
    const bool isLast = held != lastBlocks.end() && held->second.start == first.start;
    if (first.last < before) {
        if (isLast) lastBlocks.erase(held);
        return true;
    }
    // Part of the block is older: keep its points from `before` on.  A
    // damaged block goes whole (a failed decode leaves part of it read): no
    // reader can read it, and keeping it would fail every round that comes
    // to thin it.
    std::vector<RawPoint> points;
    if (decodeRawPoints(first.bytes, first.start, points))
        std::erase_if(points, [&](const RawPoint& p) { return p.time < before; });
    else
        points.clear();
    if (points.empty()) {
        if (isLast) lastBlocks.erase(held);
        return true;
    }
    Block kept;
    kept.exists = true;
    kept.bytes = encodeRawPoints(points);
    kept.start = points.front().time;
    kept.last = points.back().time;
    kept.count = static_cast<int64_t>(points.size());
    if (!write(series, kept)) return false;
    if (isLast) held->second = std::move(kept);
    return true;
}
