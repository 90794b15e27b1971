#include "plot/logged_series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/csv_reader.h"
#include "core/utc_time_text.h"

namespace {

constexpr size_t kNoColumn = static_cast<size_t>(-1);

size_t columnOf(const std::vector<std::string>& header, std::string_view name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    return kNoColumn;
}

bool isBlankLine(const CsvRecord& record) {
    return record.fields.size() == 1 && record.fields[0].empty();
}

// The shortest text of a value a reason quotes: long text is cut.
std::string quotedValue(std::string_view text) {
    std::string shown(text.substr(0, 40));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (text.size() > 40) shown += "...";
    return "'" + shown + "'";
}

std::optional<double> numberOf(const std::string& text) {
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The position of a turbine in the series, added at the end of every field
// when new.
size_t turbineIndex(LoggedSeries& series, const std::string& turbine) {
    std::vector<TurbineSeries>& first = series.fields.front().turbines;
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i].turbine == turbine) return i;
    for (FieldSeries& field : series.fields) field.turbines.push_back(TurbineSeries{turbine, {}});
    return first.size() - 1;
}

}  // namespace

LoggedSeriesReading readLoggedSeries(std::string_view name, std::string_view text,
                                     const std::vector<std::string>& fields) {
    LoggedSeriesReading reading;
    const std::string file(name);
    const auto refuse = [&](const std::string& why) {
        reading.fault = why;
        reading.series = LoggedSeries{};
        return reading;
    };

    if (fields.empty()) return refuse("no field to plot from " + file);
    const CsvText csv = readCsvText(text);
    if (csv.outcome != CsvText::Outcome::Read)
        return refuse(file + " line " + std::to_string(csv.faultLine) + " " +
                      csvFaultText(csv.outcome) + "; not a CSV file");
    if (csv.records.empty()) return refuse(file + " is empty; not a watch CSV log");

    const std::vector<std::string>& header = csv.records.front().fields;
    const size_t timeColumn = columnOf(header, "host_time");
    const size_t turbineColumn = columnOf(header, "turbine");
    if (timeColumn == kNoColumn || turbineColumn == kNoColumn)
        return refuse(file +
                      " is not a watch CSV log: its header has no host_time and turbine "
                      "columns");
    // A log without the ok column counts every row as answered.
    const size_t okColumn = columnOf(header, "ok");
    std::vector<size_t> valueColumns;
    for (const std::string& field : fields) {
        const size_t column = columnOf(header, field);
        if (column == kNoColumn)
            return refuse(file + " has no column " + quotedValue(field) +
                          " (the header names the fields; docs/watch.md)");
        valueColumns.push_back(column);
        reading.series.fields.push_back(FieldSeries{field, {}});
    }

    LoggedSeries& series = reading.series;
    size_t rows = 0;
    for (size_t r = 1; r < csv.records.size(); ++r) {
        const CsvRecord& record = csv.records[r];
        if (isBlankLine(record)) continue;
        const std::string at = file + " line " + std::to_string(record.line);
        if (record.fields.size() != header.size())
            return refuse(at + " has " + std::to_string(record.fields.size()) +
                          " fields, the header " + std::to_string(header.size()));
        const std::optional<int64_t> time = isoUtcSeconds(record.fields[timeColumn]);
        if (!time)
            return refuse(at + ": host_time " + quotedValue(record.fields[timeColumn]) +
                          " is not an ISO 8601 UTC time (2026-12-14T12:00:00Z)");
        if (rows == 0 || *time < series.firstTime) series.firstTime = *time;
        if (rows == 0 || *time > series.lastTime) series.lastTime = *time;
        ++rows;

        const bool answered = okColumn == kNoColumn || record.fields[okColumn] != "0";
        const std::string& turbine = record.fields[turbineColumn];
        if (!answered && turbine.empty()) {
            // A failed poll of the current target names no turbine: it breaks
            // every line.
            for (FieldSeries& field : series.fields)
                for (TurbineSeries& t : field.turbines) t.points.push_back(SeriesPoint{*time, {}});
            continue;
        }
        const size_t index = turbineIndex(series, turbine);
        for (size_t f = 0; f < fields.size(); ++f) {
            SeriesPoint point{*time, {}};
            const std::string& text = record.fields[valueColumns[f]];
            if (answered && !text.empty()) {
                point.value = numberOf(text);
                if (!point.value)
                    return refuse(at + ": " + fields[f] + " " + quotedValue(text) +
                                  " is not a number");
            }
            series.fields[f].turbines[index].points.push_back(point);
        }
    }
    if (rows == 0) return refuse(file + " has no data rows, only its header");
    for (const FieldSeries& field : series.fields) {
        bool any = false;
        for (const TurbineSeries& t : field.turbines)
            for (const SeriesPoint& p : t.points) any = any || p.value.has_value();
        if (!any) return refuse(file + " has no value of " + field.field + " in any row");
    }
    // Turbines in their number order ("2" before "10"), text after numbers.
    for (FieldSeries& field : series.fields) {
        std::stable_sort(field.turbines.begin(), field.turbines.end(),
                         [](const TurbineSeries& a, const TurbineSeries& b) {
                             const auto na = numberOf(a.turbine), nb = numberOf(b.turbine);
                             if (na && nb) return *na < *nb;
                             if (na || nb) return na.has_value();
                             return a.turbine < b.turbine;
                         });
    }
    return reading;
}
