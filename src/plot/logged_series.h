#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utc_time_text.h"

// The series a watch CSV log holds for the fields asked for: per field, one
// series per turbine, each point its row's host time and value.  Columns are
// found by their header names, so the log's column order does not matter.
struct SeriesPoint {
    int64_t time = 0;             // host_time, seconds since 1970
    std::optional<double> value;  // none: a failed poll or an empty value, a gap in the line
};

struct TurbineSeries {
    std::string turbine;  // the turbine column's text
    std::vector<SeriesPoint> points;
};

struct FieldSeries {
    std::string field;
    std::vector<TurbineSeries>
        turbines;  // every turbine of the log, in the same order for each field
};

struct LoggedSeries {
    std::vector<FieldSeries> fields;
    int64_t firstTime = 0;
    int64_t lastTime = 0;
};

struct LoggedSeriesReading {
    std::string fault;  // empty when read; else why not, naming the file (and line, value)
    LoggedSeries series;
};

// Reads the text of the log named name (for the reasons) for the fields.
// Refused: text that is not CSV, a header without host_time and turbine, a
// field the header lacks, a row of another width than the header (its line),
// a host_time that is not ISO 8601 UTC or a value that is not a number (line
// and text), no data rows, no value of a field in any row.  Blank lines are
// passed over.
LoggedSeriesReading readLoggedSeries(std::string_view name, std::string_view text,
                                     const std::vector<std::string>& fields);
