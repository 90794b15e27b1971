#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/raw_point_block.h"
#include "history/sqlite_database.h"

// A history file opened for reading only: any number of readers beside the
// one writer, each seeing whole rounds (docs/history.md).
class HistoryReader {
  public:
    struct Opening {
        std::unique_ptr<HistoryReader> reader;  // null when not opened
        std::string reason;                     // then why, naming the file
    };
    // Refused: a missing file ("no history at ..."), a file that is not a
    // history, or one of another layout version.
    static Opening open(const std::string& path);

    // A time and its value; a minute point's time is the minute's start.
    using Point = RawPoint;

    // Every device of the history: turbines by their number, then the others
    // ("anemometer") by name.  Nothing when a statement failed.
    std::optional<std::vector<std::string>> devices();
    // A device's fields in the order they first came.
    std::optional<std::vector<std::string>> fields(const std::string& device);
    // The time of a device's oldest raw row: from there on the raw rows are
    // kept, before it the minute averages.  Null when it has none.
    std::optional<std::optional<int64_t>> oldestRawTime(const std::string& device);

    // The raw values of one field of one device from `from` to `to`
    // (inclusive), by time.
    std::optional<std::vector<Point>> rawPoints(const std::string& device, const std::string& field,
                                                int64_t from, int64_t to);
    // The minutes that start from `from` to `to`: each the mean of the
    // minute's numbers, or its last value when it had none.
    std::optional<std::vector<Point>> minutePoints(const std::string& device,
                                                   const std::string& field, int64_t from,
                                                   int64_t to);

    // One series of a device read point by point, by time: its minute
    // points from `minutesFrom` to `minutesTo`, then its raw points from
    // `rawFrom` to `rawTo` (a range whose from is after its to reads none).
    // Several cursors may be open at once, so an export can step the series
    // of its columns side by side without holding any of them in memory.
    class Cursor {
      public:
        // At a point; false at the end and after a failed statement.
        bool atPoint() const { return stage_ == Stage::Minutes || stage_ == Stage::Raw; }
        bool failed() const { return stage_ == Stage::Failed; }
        // After a failure: a damaged block, named; empty when a statement
        // failed (the reader's reason says why).
        const std::string& fault() const { return fault_; }
        int64_t time() const { return time_; }
        bool minute() const { return stage_ == Stage::Minutes; }
        // The point's value, moved out; call once per point.
        SqlValue takeValue() { return std::move(value_); }
        void advance();

      private:
        friend class HistoryReader;
        enum class Stage { Minutes, Raw, End, Failed };
        // The file, device and field name a damaged block.
        struct Names {
            std::string path, device, field;
        };
        Cursor(SqliteStatement minutes, SqliteStatement raw, int64_t rawFrom, int64_t rawTo,
               Names names);
        bool nextMinute();
        bool nextRaw();

        SqliteStatement minutes_;
        SqliteStatement raw_;  // the blocks, each decoded whole
        int64_t rawFrom_, rawTo_;
        Names names_;
        std::vector<RawPoint> block_;
        size_t inBlock_ = 0;
        Stage stage_ = Stage::Minutes;
        int64_t time_ = 0;
        SqlValue value_;
        std::string fault_;
    };
    struct CursorRanges {
        int64_t minutesFrom = 0, minutesTo = -1;
        int64_t rawFrom = 0, rawTo = -1;
    };
    // Null when a statement failed; a cursor at its end when the device has
    // no such field.
    std::optional<Cursor> cursor(const std::string& device, const std::string& field,
                                 const CursorRanges& ranges);

    // The energy counter at the last round of each UTC day of a device and
    // what the day produced: that minus the last of the day before, or minus
    // the day's first when there is none before or the counter went back.
    struct DayEnergy {
        int64_t day = 0;  // days since 1970
        double lastWh = 0;
        double producedWh = 0;
    };
    std::optional<std::vector<DayEnergy>> dailyEnergy(const std::string& device, int64_t fromDay,
                                                      int64_t toDay);

    // The last inverter event index written for a device.
    std::optional<std::optional<int64_t>> lastEventIndex(const std::string& device);

    const std::string& path() const { return database->path(); }
    // Why the last call failed: a damaged block, named, or SQLite's words.
    std::string reason() const { return damage.empty() ? database->reason() : damage; }

  private:
    explicit HistoryReader(std::unique_ptr<SqliteDatabase> database);
    // A device's series of a field: its id, kNoSeries when the history has
    // none (ids count from 1); null when the statement failed.
    static constexpr int64_t kNoSeries = 0;
    std::optional<int64_t> seriesOf(const std::string& device, const std::string& field);

    std::unique_ptr<SqliteDatabase> database;
    SqliteStatement listDevices;
    SqliteStatement listFields;
    SqliteStatement oldestRaw;
    SqliteStatement findSeries;
    SqliteStatement selectRaw;
    SqliteStatement selectMinutes;
    SqliteStatement selectDays;
    SqliteStatement selectEventMark;
    std::string damage;
};
