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

// One run of the key (series, time) each: no join per row.
constexpr char kSelectRaw[] =
    "SELECT time, value FROM raw WHERE series = ?1 AND time BETWEEN ?2 AND ?3 ORDER BY time";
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
        "SELECT time FROM raw WHERE series = (SELECT id FROM series WHERE device = ?1 AND "
        "field = 'ok') ORDER BY time LIMIT 1");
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

std::optional<std::vector<HistoryReader::Point>> HistoryReader::points(SqliteStatement& statement,
                                                                       const std::string& device,
                                                                       const std::string& field,
                                                                       int64_t from, int64_t to) {
    std::vector<Point> found;
    const std::optional<int64_t> series = seriesOf(device, field);
    if (!series) return std::nullopt;
    if (*series == kNoSeries) return found;
    statement.bind(1, *series);
    statement.bind(2, from);
    statement.bind(3, to);
    SqliteStatement::Step step;
    while ((step = statement.step()) == SqliteStatement::Step::Row)
        found.push_back({statement.integer(0), statement.value(1)});
    statement.reset();
    if (step != SqliteStatement::Step::Done) return std::nullopt;
    return found;
}

std::optional<std::vector<HistoryReader::Point>> HistoryReader::rawPoints(const std::string& device,
                                                                          const std::string& field,
                                                                          int64_t from,
                                                                          int64_t to) {
    return points(selectRaw, device, field, from, to);
}

std::optional<std::vector<HistoryReader::Point>> HistoryReader::minutePoints(
    const std::string& device, const std::string& field, int64_t from, int64_t to) {
    return points(selectMinutes, device, field, from, to);
}

HistoryReader::Cursor::Cursor(SqliteStatement minutes, SqliteStatement raw)
    : minutes_(std::move(minutes)), raw_(std::move(raw)) {
    advance();
}

bool HistoryReader::Cursor::stepInto(SqliteStatement& statement) {
    const SqliteStatement::Step step = statement.step();
    if (step == SqliteStatement::Step::Row) {
        time_ = statement.integer(0);
        value_ = statement.value(1);
        return true;
    }
    if (step == SqliteStatement::Step::Failed) stage_ = Stage::Failed;
    return false;
}

void HistoryReader::Cursor::advance() {
    if (stage_ == Stage::Minutes) {
        if (stepInto(minutes_)) return;
        if (stage_ == Stage::Failed) return;
        stage_ = Stage::Raw;
    }
    if (stage_ == Stage::Raw && !stepInto(raw_) && stage_ != Stage::Failed) stage_ = Stage::End;
}

std::optional<HistoryReader::Cursor> HistoryReader::cursor(const std::string& device,
                                                           const std::string& field,
                                                           const CursorRanges& ranges) {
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
    Cursor opened(std::move(minutes), std::move(raw));
    if (opened.failed()) return std::nullopt;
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
