#include "plot/history_series.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/utc_time_text.h"
#include "history/history_reader.h"
#include "history/history_table.h"

bool startsAsSqliteFile(const std::string& path) {
    static constexpr char kHeader[] = "SQLite format 3";  // with its zero byte: 16
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char start[sizeof kHeader] = {};
    const ssize_t n = read(fd, start, sizeof start);
    close(fd);
    return n == static_cast<ssize_t>(sizeof start) &&
           std::memcmp(start, kHeader, sizeof kHeader) == 0;
}

LoggedSeriesReading readHistorySeries(const std::string& path,
                                      const std::vector<std::string>& fields) {
    LoggedSeriesReading reading;
    const auto refuse = [&](const std::string& why) {
        reading.fault = why;
        reading.series = LoggedSeries{};
        return reading;
    };
    if (fields.empty()) return refuse("no field to plot from " + path);
    HistoryReader::Opening opening = HistoryReader::open(path);
    if (!opening.reader) return refuse(opening.reason);
    HistoryQuery query;
    query.fields = fields;
    const HistoryTable table = readHistoryTable(*opening.reader, query);
    if (!table.fault.empty()) return refuse(table.fault);
    if (table.rows.empty()) return refuse(path + " holds no rounds yet");

    // The table's columns are ok, then the fields in the order asked.
    LoggedSeries& series = reading.series;
    series.firstTime = table.rows.front().time;
    series.lastTime = table.rows.back().time;
    for (size_t f = 0; f < fields.size(); ++f) {
        FieldSeries field{fields[f], {}};
        const size_t column = f + 1;
        bool any = false;
        for (const HistoryTableRow& row : table.rows) {
            size_t index = 0;
            while (index < field.turbines.size() && field.turbines[index].turbine != row.device)
                ++index;
            if (index == field.turbines.size()) field.turbines.push_back({row.device, {}});
            SeriesPoint point{row.time, {}};
            const SqlValue& value = row.values[column];
            if (const int64_t* n = std::get_if<int64_t>(&value))
                point.value = static_cast<double>(*n);
            if (const double* d = std::get_if<double>(&value)) point.value = *d;
            if (std::holds_alternative<std::string>(value))
                return refuse(path + " at " + isoUtcText(row.time) + ": " + fields[f] + " of " +
                              row.device + " is not a number");
            any = any || point.value.has_value();
            field.turbines[index].points.push_back(point);
        }
        if (!any) return refuse(path + " has no value of " + fields[f] + " in any row");
        series.fields.push_back(std::move(field));
    }
    return reading;
}
