#include "history/history_writer.h"

#include <cmath>

#include "cli/console_history.h"
#include "history/history_schema.h"

namespace {

// A record value as the history keeps it; nothing for a null or a list.
std::optional<SqlValue> storedValue(const RecordValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return SqlValue(int64_t{*b ? 1 : 0});
    if (const int64_t* n = std::get_if<int64_t>(&value)) return SqlValue(*n);
    if (const double* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d)) return std::nullopt;
        return SqlValue(*d);
    }
    if (const std::string* s = std::get_if<std::string>(&value)) return SqlValue(*s);
    return std::nullopt;
}

int64_t floorDivide(int64_t n, int64_t d) {
    return n / d - (n % d < 0 ? 1 : 0);
}

constexpr char kEnergyField[] = "energy_wh";

}  // namespace

HistoryWriter::HistoryWriter(std::unique_ptr<SqliteDatabase> opened, HistoryRetention retention)
    : database(std::move(opened)),
      rawBlocks(*database),
      thinning(*database, rawBlocks, retention) {}

HistoryWriter::Opening HistoryWriter::open(const std::string& path, HistoryRetention retention,
                                           const HistoryStepsNotice& beforeSteps) {
    Opening opening;
    if (!makeHistoryFolder(path, opening.reason)) {
        opening.reason = "cannot make the folder of " + path + ": " + opening.reason;
        return opening;
    }
    SqliteDatabase::Opening file = SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
    if (!file.database) {
        opening.reason = file.reason;
        return opening;
    }
    SqliteDatabase& database = *file.database;
    const HistorySchemaOutcome schema =
        migrateHistorySchema(database, historySchemaSteps(), beforeSteps);
    opening.foundVersion = schema.foundVersion;
    if (!schema.ready) {
        opening.reason = schema.reason;
        return opening;
    }
    // WAL: readers go on reading the last whole round while a round is
    // written, and a commit is one append.  FULL syncs the log at every
    // commit, so a committed round survives a power cut too.  Set after the
    // layout is known, so a refused file is left as it was.
    const SqlValue mode = database.single("PRAGMA journal_mode = WAL");
    const std::string* modeName = std::get_if<std::string>(&mode);
    if (!modeName || *modeName != "wal") {
        opening.reason = "cannot write " + path + " in WAL mode: " + database.reason();
        return opening;
    }
    if (!database.execute("PRAGMA synchronous = FULL")) {
        opening.reason = database.reason();
        return opening;
    }
    std::unique_ptr<HistoryWriter> writer(new HistoryWriter(std::move(file.database), retention));
    if (!writer->prepareStatements() || !writer->thinning.reloadSeries()) {
        opening.reason = writer->database->reason();
        return opening;
    }
    opening.writer = std::move(writer);
    return opening;
}

bool HistoryWriter::prepareStatements() {
    SqliteDatabase& db = *database;
    findSeries = db.prepare("SELECT id FROM series WHERE device = ?1 AND field = ?2");
    addSeries = db.prepare("INSERT INTO series (device, field) VALUES (?1, ?2)");
    // A number adds to the minute's sum and count; any value is its last.
    addToMinute = db.prepare(
        "INSERT INTO minute (series, time, sum, count, last) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (series, time) DO UPDATE SET "
        "sum = CASE WHEN excluded.count > 0 THEN coalesce(minute.sum, 0) + excluded.sum "
        "ELSE minute.sum END, "
        "count = minute.count + excluded.count, last = excluded.last");
    addToDay = db.prepare(
        "INSERT INTO daily_energy (device, day, first_wh, last_wh) VALUES (?1, ?2, ?3, ?3) "
        "ON CONFLICT (device, day) DO UPDATE SET last_wh = excluded.last_wh");
    setEventMark = db.prepare(
        "INSERT INTO event_marks (device, last_index) VALUES (?1, ?2) "
        "ON CONFLICT (device) DO UPDATE SET last_index = excluded.last_index");
    readEventMark = db.prepare("SELECT last_index FROM event_marks WHERE device = ?1");
    return rawBlocks.prepared() && thinning.prepared() && findSeries.prepared() &&
           addSeries.prepared() && addToMinute.prepared() && addToDay.prepared() &&
           setEventMark.prepared() && readEventMark.prepared();
}

std::optional<int64_t> HistoryWriter::seriesId(const std::string& device,
                                               const std::string& field) {
    const auto key = std::make_pair(device, field);
    if (const auto known = knownSeries.find(key); known != knownSeries.end()) return known->second;
    findSeries.bind(1, device);
    findSeries.bind(2, field);
    std::optional<int64_t> id;
    if (findSeries.step() == SqliteStatement::Step::Row) id = findSeries.integer(0);
    findSeries.reset();
    if (!id) {
        addSeries.bind(1, device);
        addSeries.bind(2, field);
        if (!addSeries.run()) return std::nullopt;
        findSeries.bind(1, device);
        findSeries.bind(2, field);
        if (findSeries.step() == SqliteStatement::Step::Row) id = findSeries.integer(0);
        findSeries.reset();
        seriesAdded = true;
    }
    if (id) knownSeries[key] = *id;
    return id;
}

bool HistoryWriter::storeValue(const std::string& device, const std::string& field,
                               const SqlValue& value, int64_t time) {
    const std::optional<int64_t> series = seriesId(device, field);
    if (!series) return false;
    if (!rawBlocks.add(*series, time, value)) {
        if (const std::optional<int64_t> start = rawBlocks.damagedBlock())
            damage = damagedBlockReason(database->path(), device, field, *start);
        return false;
    }
    const std::optional<double> number = sqlNumber(value);
    addToMinute.bind(1, *series);
    addToMinute.bind(2, floorDivide(time, 60) * 60);
    addToMinute.bind(3, number ? SqlValue(*number) : SqlValue(nullptr));
    addToMinute.bind(4, int64_t{number ? 1 : 0});
    addToMinute.bind(5, value);
    if (!addToMinute.run()) return false;
    if (field == kEnergyField && number) {
        addToDay.bind(1, device);
        addToDay.bind(2, floorDivide(time, 86400));
        addToDay.bind(3, value);
        if (!addToDay.run()) return false;
    }
    return true;
}

bool HistoryWriter::storeRow(const HistoryRow& row, int64_t time) {
    if (!storeValue(row.device, "ok", int64_t{row.answered ? 1 : 0}, time)) return false;
    if (!row.answered && !row.reason.empty() && !storeValue(row.device, "reason", row.reason, time))
        return false;
    for (const NamedValue& field : row.values) {
        const std::optional<SqlValue> value = storedValue(field.value);
        if (value && !storeValue(row.device, field.name, *value, time)) return false;
    }
    return true;
}

std::string HistoryWriter::writeRound(const HistoryRound& round) {
    SqliteDatabase& db = *database;
    if (!db.execute("BEGIN IMMEDIATE")) return db.reason();
    seriesAdded = false;
    damage.clear();
    bool written = true;
    for (const HistoryRow& row : round.rows) written = written && storeRow(row, round.time);
    for (const EventMark& mark : round.eventMarks) {
        if (!written) break;
        setEventMark.bind(1, mark.device);
        setEventMark.bind(2, mark.lastIndex);
        written = setEventMark.run();
    }
    if (written) written = rawBlocks.flush();
    if (written && seriesAdded) written = thinning.reloadSeries();
    if (written) written = thinning.thin(round.time);
    if (written && db.execute("COMMIT")) return "";
    const std::string reason = damage.empty() ? "cannot write a round to " + db.reason()
                                              : "cannot write a round: " + damage;
    db.execute("ROLLBACK");
    // Series made in the round went with it, and the blocks it grew.
    knownSeries.clear();
    rawBlocks.forget();
    thinning.reloadSeries();
    return reason;
}

std::optional<int64_t> HistoryWriter::lastEventIndex(const std::string& device) {
    readEventMark.bind(1, device);
    std::optional<int64_t> index;
    if (readEventMark.step() == SqliteStatement::Step::Row) index = readEventMark.integer(0);
    readEventMark.reset();
    return index;
}
