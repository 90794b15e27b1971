#include "history/history_table.h"

#include <algorithm>
#include <map>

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

// A device's points of one field over the query: minutes before its raw rows,
// the raw rows from them on.
std::optional<std::vector<HistoryReader::Point>> devicePoints(
    HistoryReader& reader, const std::string& device, const std::string& field,
    const HistoryQuery& query, std::optional<int64_t> oldestRaw, size_t& minuteCount) {
    std::vector<HistoryReader::Point> points;
    // A minute that ends after the oldest raw row is left to the raw rows.
    const int64_t lastMinute = oldestRaw ? std::min(query.to, *oldestRaw - 60) : query.to;
    if (query.from <= lastMinute) {
        auto minutes = reader.minutePoints(device, field, query.from, lastMinute);
        if (!minutes) return std::nullopt;
        points = std::move(*minutes);
    }
    minuteCount = points.size();
    if (oldestRaw && std::max(query.from, *oldestRaw) <= query.to) {
        auto raw = reader.rawPoints(device, field, std::max(query.from, *oldestRaw), query.to);
        if (!raw) return std::nullopt;
        points.insert(points.end(), std::make_move_iterator(raw->begin()),
                      std::make_move_iterator(raw->end()));
    }
    return points;
}

}  // namespace

HistoryTable readHistoryTable(HistoryReader& reader, const HistoryQuery& query) {
    HistoryTable table;
    const auto failed = [&](std::string reason) {
        table = HistoryTable{};
        table.fault = std::move(reason);
        return table;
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
    table.columns.push_back(kAnsweredField);
    table.columns.insert(table.columns.end(), fields.begin(), fields.end());

    for (const std::string& device : *devices) {
        const auto oldest = reader.oldestRawTime(device);
        if (!oldest) return failed(reader.reason());
        // The rows are the device's rounds: every round wrote its ok.
        size_t minutes = 0;
        auto rounds = devicePoints(reader, device, kAnsweredField, query, *oldest, minutes);
        if (!rounds) return failed(reader.reason());
        const size_t first = table.rows.size();
        table.rows.reserve(first + rounds->size());
        for (size_t i = 0; i < rounds->size(); ++i) {
            HistoryTableRow row{(*rounds)[i].time, device, i < minutes, {}};
            row.values.assign(table.columns.size(), nullptr);
            row.values[0] = (*rounds)[i].value;
            table.rows.push_back(std::move(row));
        }
        for (size_t column = 1; column < table.columns.size(); ++column) {
            size_t ignored = 0;
            auto points =
                devicePoints(reader, device, table.columns[column], query, *oldest, ignored);
            if (!points) return failed(reader.reason());
            // Both run by time, minutes first: one pass over each.
            size_t at = first;
            for (const HistoryReader::Point& point : *points) {
                while (at < table.rows.size() && table.rows[at].time < point.time) ++at;
                if (at == table.rows.size()) break;
                if (table.rows[at].time == point.time) table.rows[at].values[column] = point.value;
            }
        }
    }
    // Devices came in their order; rows of one time keep it.  One device's
    // rows are in order already, and moving a month of rows costs more than
    // reading them.
    const auto earlier = [](const HistoryTableRow& a, const HistoryTableRow& b) {
        return a.time < b.time;
    };
    if (!std::is_sorted(table.rows.begin(), table.rows.end(), earlier))
        std::stable_sort(table.rows.begin(), table.rows.end(), earlier);
    return table;
}
