#include "history/history_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "history/history_schema.h"

namespace {

std::string textOf(const SqlValue& value) {
    const std::string* text = std::get_if<std::string>(&value);
    return text ? *text : "";
}

std::optional<int64_t> turbineNumber(const std::string& device) {
    int64_t n = 0;
    const auto [end, error] = std::from_chars(device.data(), device.data() + device.size(), n);
    if (device.empty() || error != std::errc() || end != device.data() + device.size())
        return std::nullopt;
    return n;
}

// One run of the key (series, start) each: no join per row.  The blocks from
// the one that holds ?2 (the last to start at or before it) to the last that
// starts by ?3; their points outside the range are passed by.
constexpr char kSelectRaw[] =
    "SELECT start, points FROM raw_block WHERE series = ?1 AND start <= ?3 AND start >= "
    "coalesce((SELECT max(start) FROM raw_block WHERE series = ?1 AND start <= ?2), ?2) "
    "ORDER BY start";
constexpr char kSelectMinutes[] =
    "SELECT time, CASE WHEN count > 0 THEN sum / count ELSE last END FROM minute "
    "WHERE series = ?1 AND time BETWEEN ?2 AND ?3 ORDER BY time";

}  // namespace

HistoryReader::HistoryReader(std::unique_ptr<SqliteDatabase> opened)
    : database(std::move(opened)) {}

HistoryReader::Opening HistoryReader::open(const std::string& path) {
    Opening opening;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        opening.reason = errno == ENOENT ? "no history at " + path
                                         : "cannot read " + path + ": " + std::strerror(errno);
        return opening;
    }
    if (!S_ISREG(info.st_mode)) {
        opening.reason = path + " is not a regular file";
        return opening;
    }
    SqliteDatabase::Opening file = SqliteDatabase::open(path, SqliteDatabase::Access::ReadOnly);
    if (!file.database) {
        opening.reason = file.reason;
        return opening;
    }
    if (std::string wrong = checkHistorySchema(*file.database); !wrong.empty()) {
        opening.reason = wrong;
        return opening;
    }
    std::unique_ptr<HistoryReader> reader(new HistoryReader(std::move(file.database)));
    SqliteDatabase& db = *reader->database;
    // Pages mapped rather than copied into SQLite's cache: a query of a month
    // of one field reads a few megabytes of one b-tree.
    db.execute("PRAGMA mmap_size = 1073741824");
    reader->listDevices = db.prepare("SELECT DISTINCT device FROM series");
    reader->listFields = db.prepare("SELECT field FROM series WHERE device = ?1 ORDER BY id");
    // The first key of the series: one seek, not a pass over its rows.
    reader->oldestRaw = db.prepare(
        "SELECT start FROM raw_block WHERE series = (SELECT id FROM series WHERE device = ?1 "
        "AND field = 'ok') ORDER BY start LIMIT 1");
    reader->findSeries = db.prepare("SELECT id FROM series WHERE device = ?1 AND field = ?2");
    reader->selectRaw = db.prepare(kSelectRaw);
    reader->selectMinutes = db.prepare(kSelectMinutes);
    reader->selectDays = db.prepare(
        "SELECT day, first_wh, last_wh FROM daily_energy WHERE device = ?1 AND day <= ?3 "
        "AND day >= (SELECT coalesce(max(day), ?2) FROM daily_energy "
        "WHERE device = ?1 AND day < ?2) ORDER BY day");
    reader->selectEventMark = db.prepare("SELECT last_index FROM event_marks WHERE device = ?1");
    const bool prepared = reader->listDevices.prepared() && reader->listFields.prepared() &&
                          reader->oldestRaw.prepared() && reader->selectRaw.prepared() &&
                          reader->selectMinutes.prepared() && reader->selectDays.prepared() &&
                          reader->selectEventMark.prepared() && reader->findSeries.prepared();
    if (!prepared) {
        opening.reason = reader->reason();
        return opening;
    }
    opening.reader = std::move(reader);
    return opening;
}

std::optional<std::vector<std::string>> HistoryReader::devices() {
    std::vector<std::string> names;
    SqliteStatement::Step step;
    while ((step = listDevices.step()) == SqliteStatement::Step::Row)
        names.push_back(textOf(listDevices.value(0)));
    listDevices.reset();
    if (step != SqliteStatement::Step::Done) return std::nullopt;
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::optional<int64_t> na = turbineNumber(a), nb = turbineNumber(b);
        if (na && nb) return *na < *nb;
        if (na || nb) return na.has_value();
        return a < b;
    });
    return names;
}

std::optional<std::vector<std::string>> HistoryReader::fields(const std::string& device) {
    std::vector<std::string> names;
    listFields.bind(1, device);
    SqliteStatement::Step step;
    while ((step = listFields.step()) == SqliteStatement::Step::Row)
        names.push_back(textOf(listFields.value(0)));
    listFields.reset();
    if (step != SqliteStatement::Step::Done) return std::nullopt;
    return names;
}

std::optional<std::optional<int64_t>> HistoryReader::oldestRawTime(const std::string& device) {
    oldestRaw.bind(1, device);
    const SqliteStatement::Step step = oldestRaw.step();
    std::optional<int64_t> oldest;
    if (step == SqliteStatement::Step::Row) oldest = oldestRaw.integer(0);
    oldestRaw.reset();
    if (step == SqliteStatement::Step::Failed) return std::nullopt;
    return oldest;
}

std::optional<int64_t> HistoryReader::seriesOf(const std::string& device,
                                               const std::string& field) {
    findSeries.bind(1, device);
    findSeries.bind(2, field);
    const SqliteStatement::Step known = findSeries.step();
    const int64_t series = known == SqliteStatement::Step::Row ? findSeries.integer(0) : kNoSeries;
    findSeries.reset();
    if (known == SqliteStatement::Step::Failed) return std::nullopt;
    return series;
}

std::optional<std::vector<HistoryReader::Point>> HistoryReader::rawPoints(const std::string& device,
                                                                          const std::string& field,
                                                                          int64_t from,
                                                                          int64_t to) {
    damage.clear();
    std::vector<Point> found;
    const std::optional<int64_t> series = seriesOf(device, field);
    if (!series) return std::nullopt;
    if (*series == kNoSeries) return found;
    selectRaw.bind(1, *series);
    selectRaw.bind(2, from);
    selectRaw.bind(3, to);
    std::vector<RawPoint> block;
    SqliteStatement::Step step;
    while ((step = selectRaw.step()) == SqliteStatement::Step::Row) {
        const int64_t start = selectRaw.integer(0);
        if (!decodeRawPoints(selectRaw.blob(1), start, block)) {
            damage = damagedBlockReason(path(), device, field, start);
            break;
        }
        for (RawPoint& point : block)
            if (point.time >= from && point.time <= to) found.push_back(std::move(point));
    }
    selectRaw.reset();
    if (step != SqliteStatement::Step::Done) return std::nullopt;
    return found;
}

std::optional<std::vector<HistoryReader::Point>> HistoryReader::minutePoints(
    const std::string& device, const std::string& field, int64_t from, int64_t to) {
    damage.clear();
    std::vector<Point> found;
    const std::optional<int64_t> series = seriesOf(device, field);
    if (!series) return std::nullopt;
    if (*series == kNoSeries) return found;
    selectMinutes.bind(1, *series);
    selectMinutes.bind(2, from);
    selectMinutes.bind(3, to);
    SqliteStatement::Step step;
    while ((step = selectMinutes.step()) == SqliteStatement::Step::Row)
        found.push_back({selectMinutes.integer(0), selectMinutes.value(1)});
    selectMinutes.reset();
    if (step != SqliteStatement::Step::Done) return std::nullopt;
    return found;
}

HistoryReader::Cursor::Cursor(SqliteStatement minutes, SqliteStatement raw, int64_t rawFrom,
                              int64_t rawTo, Names names)
    : minutes_(std::move(minutes)),
      raw_(std::move(raw)),
      rawFrom_(rawFrom),
      rawTo_(rawTo),
      names_(std::move(names)) {
    advance();
}

bool HistoryReader::Cursor::nextMinute() {
    const SqliteStatement::Step step = minutes_.step();
    if (step == SqliteStatement::Step::Row) {
        time_ = minutes_.integer(0);
        value_ = minutes_.value(1);
        return true;
    }
    if (step == SqliteStatement::Step::Failed) stage_ = Stage::Failed;
    return false;
}

bool HistoryReader::Cursor::nextRaw() {
    for (;;) {
        while (inBlock_ < block_.size()) {
            RawPoint& point = block_[inBlock_++];
            if (point.time < rawFrom_) continue;
            if (point.time > rawTo_) return false;
            time_ = point.time;
            value_ = std::move(point.value);
            return true;
        }
        const SqliteStatement::Step step = raw_.step();
        if (step != SqliteStatement::Step::Row) {
            if (step == SqliteStatement::Step::Failed) stage_ = Stage::Failed;
            return false;
        }
        const int64_t start = raw_.integer(0);
        inBlock_ = 0;
        if (!decodeRawPoints(raw_.blob(1), start, block_)) {
            fault_ = damagedBlockReason(names_.path, names_.device, names_.field, start);
            stage_ = Stage::Failed;
            return false;
        }
    }
}

void HistoryReader::Cursor::advance() {
    if (stage_ == Stage::Minutes) {
        if (nextMinute()) return;
        if (stage_ == Stage::Failed) return;
        stage_ = Stage::Raw;
    }
    if (stage_ == Stage::Raw && !nextRaw() && stage_ != Stage::Failed) stage_ = Stage::End;
}

std::optional<HistoryReader::Cursor> HistoryReader::cursor(const std::string& device,
                                                           const std::string& field,
                                                           const CursorRanges& ranges) {
    damage.clear();
    const std::optional<int64_t> series = seriesOf(device, field);
    if (!series) return std::nullopt;
    // Statements of the cursor's own: the reader's are stepped by others.
    SqliteStatement minutes = database->prepare(kSelectMinutes);
    SqliteStatement raw = database->prepare(kSelectRaw);
    if (!minutes.prepared() || !raw.prepared()) return std::nullopt;
    // An unknown series reads as kNoSeries, which holds nothing.
    minutes.bind(1, *series);
    minutes.bind(2, ranges.minutesFrom);
    minutes.bind(3, ranges.minutesTo);
    raw.bind(1, *series);
    raw.bind(2, ranges.rawFrom);
    raw.bind(3, ranges.rawTo);
    Cursor opened(std::move(minutes), std::move(raw), ranges.rawFrom, ranges.rawTo,
                  Cursor::Names{path(), device, field});
    if (opened.failed()) {
        damage = opened.fault();
        return std::nullopt;
    }
    return opened;
}

std::optional<std::vector<HistoryReader::DayEnergy>> HistoryReader::dailyEnergy(
    const std::string& device, int64_t fromDay, int64_t toDay) {
    std::vector<DayEnergy> days;
    selectDays.bind(1, device);
    selectDays.bind(2, fromDay);
    selectDays.bind(3, toDay);
    std::optional<double> before;  // the last of the day before, when read
    SqliteStatement::Step step;
    while ((step = selectDays.step()) == SqliteStatement::Step::Row) {
        const int64_t day = selectDays.integer(0);
        const std::optional<double> first = sqlNumber(selectDays.value(1));
        const std::optional<double> last = sqlNumber(selectDays.value(2));
        if (!first || !last) continue;
        if (day >= fromDay) {
            const double start = before && *before <= *last ? *before : *first;
            days.push_back({day, *last, *last - start});
        }
        before = last;
    }
    selectDays.reset();
    if (step != SqliteStatement::Step::Done) return std::nullopt;
    return days;
}

std::optional<std::optional<int64_t>> HistoryReader::lastEventIndex(const std::string& device) {
    selectEventMark.bind(1, device);
    const SqliteStatement::Step step = selectEventMark.step();
    std::optional<int64_t> index;
    if (step == SqliteStatement::Step::Row) index = selectEventMark.integer(0);
    selectEventMark.reset();
    if (step == SqliteStatement::Step::Failed) return std::nullopt;
    return index;
}
