#include "history/history_row_stream.h"

#include <algorithm>
#include <optional>

#include "watch/watch_row.h"

namespace {

constexpr char kAnsweredField[] = "ok";
constexpr char kReasonField[] = "reason";

// Where a field goes among the columns: watch's order first.
size_t columnRank(const std::vector<std::string>& watchColumns, const std::string& field) {
    if (field == kReasonField) return SIZE_MAX;
    const auto at = std::find(watchColumns.begin(), watchColumns.end(), field);
    return at == watchColumns.end() ? SIZE_MAX - 1 : static_cast<size_t>(at - watchColumns.begin());
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A device's minutes before its raw rows, its raw rows from them on.
HistoryReader::CursorRanges rangesOf(const HistoryQuery& query, std::optional<int64_t> oldestRaw) {
    HistoryReader::CursorRanges ranges;
    // A minute that ends after the oldest raw row is left to the raw rows.
    ranges.minutesFrom = query.from;
    ranges.minutesTo = oldestRaw ? std::min(query.to, *oldestRaw - 60) : query.to;
    if (oldestRaw) {
        ranges.rawFrom = std::max(query.from, *oldestRaw);
        ranges.rawTo = query.to;
    }
    return ranges;
}

}  // namespace

HistoryRowStream::HistoryRowStream(HistoryReader& reader, std::vector<std::string> columns)
    : reader(reader), columns_(std::move(columns)) {}

HistoryRowStream::Opening HistoryRowStream::open(HistoryReader& reader, const HistoryQuery& query) {
    Opening opening;
    const auto failed = [&](std::string reason) {
        opening.fault = std::move(reason);
        return std::move(opening);
    };
    auto devices = reader.devices();
    if (!devices) return failed(reader.reason());
    if (!query.device.empty()) {
        if (!contains(*devices, query.device))
            return failed(reader.path() + " holds no rows of turbine " + query.device);
        *devices = {query.device};
    }

    // Every field of the devices, and the columns asked for.
    std::vector<std::string> stored;
    for (const std::string& device : *devices) {
        auto fields = reader.fields(device);
        if (!fields) return failed(reader.reason());
        for (const std::string& field : *fields)
            if (field != kAnsweredField && !contains(stored, field)) stored.push_back(field);
    }
    const std::vector<std::string> watchColumns = watchCsvHeader(AnemometerColumns::With);
    std::vector<std::string> fields;
    if (query.fields.empty()) {
        fields = stored;
        std::stable_sort(fields.begin(), fields.end(),
                         [&](const std::string& a, const std::string& b) {
                             return columnRank(watchColumns, a) < columnRank(watchColumns, b);
                         });
    } else {
        for (const std::string& field : query.fields) {
            if (field == "host_time" || field == "turbine" || field == kAnsweredField) continue;
            if (!contains(stored, field) && !contains(watchColumns, field))
                return failed(reader.path() + " has no field '" + field + "'");
            if (!contains(fields, field)) fields.push_back(field);
        }
    }
    std::vector<std::string> columns{kAnsweredField};
    columns.insert(columns.end(), fields.begin(), fields.end());

    std::unique_ptr<HistoryRowStream> stream(new HistoryRowStream(reader, std::move(columns)));
    for (const std::string& device : *devices) {
        const auto oldest = reader.oldestRawTime(device);
        if (!oldest) return failed(reader.reason());
        const HistoryReader::CursorRanges ranges = rangesOf(query, *oldest);
        DeviceSeries series{device, {}};
        for (const std::string& column : stream->columns_) {
            std::optional<HistoryReader::Cursor> cursor = reader.cursor(device, column, ranges);
            if (!cursor) return failed(reader.reason());
            series.columns.push_back(std::move(*cursor));
        }
        stream->devices.push_back(std::move(series));
    }
    opening.stream = std::move(stream);
    return opening;
}

bool HistoryRowStream::failedRead(const HistoryReader::Cursor& cursor) {
    fault_ = cursor.fault().empty() ? reader.reason() : cursor.fault();
    return false;
}

bool HistoryRowStream::next(Row& row) {
    // The rows are the devices' rounds: every round wrote its ok.  The
    // earliest next round of all devices comes first, the first device of
    // the list on a tie.
    DeviceSeries* due = nullptr;
    for (DeviceSeries& series : devices) {
        const HistoryReader::Cursor& rounds = series.columns[0];
        if (rounds.failed()) return failedRead(rounds);
        if (rounds.atPoint() && (!due || rounds.time() < due->columns[0].time())) due = &series;
    }
    if (!due) {
        // The end, unless a field's read failed at the last round.
        for (const DeviceSeries& series : devices)
            for (const HistoryReader::Cursor& column : series.columns)
                if (column.failed()) return failedRead(column);
        return false;
    }

    HistoryReader::Cursor& rounds = due->columns[0];
    row.time = rounds.time();
    row.device = &due->device;
    row.minute = rounds.minute();
    row.values.resize(columns_.size());
    row.values[0] = rounds.takeValue();
    rounds.advance();
    // Each field's series runs by time as the rounds do: it is at this
    // round's point, or past it when the round has none.
    for (size_t column = 1; column < columns_.size(); ++column) {
        HistoryReader::Cursor& field = due->columns[column];
        while (field.atPoint() && field.time() < row.time) field.advance();
        if (field.failed()) return failedRead(field);
        if (field.atPoint() && field.time() == row.time) {
            row.values[column] = field.takeValue();
            field.advance();
        } else {
            row.values[column] = nullptr;
        }
    }
    return true;
}
