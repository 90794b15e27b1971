#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_reader.h"

// What an export asks of the history.
struct HistoryQuery {
    int64_t from = INT64_MIN;  // seconds since 1970, inclusive
    int64_t to = INT64_MAX;
    std::string device;               // empty: every device
    std::vector<std::string> fields;  // empty: every field the history holds
};

// One row of an export: a device at one round, or a minute of its rounds
// where the raw rows are no longer kept.
struct HistoryTableRow {
    int64_t time = 0;
    std::string device;
    bool minute = false;
    // The columns' values: ok, then the fields; null where the row has none.
    std::vector<SqlValue> values;
};

struct HistoryTable {
    std::string fault;                  // empty when read; else why not, naming the file or field
    std::vector<std::string> columns;   // "ok" then the fields, after host_time and turbine
    std::vector<HistoryTableRow> rows;  // by time, then device as HistoryReader::devices orders
};

// The rows of the query read into memory (history_row_stream.h reads them
// one at a time), each from the step the history holds for its time:
// a device's raw rows from its oldest raw row on, its minute averages before
// that.  The fields follow the column order of watch --csv, the ones it does
// not know after them in the order they came, reason last.  Refused: a field
// that is neither a column of watch --csv nor in the history, a device the
// history does not hold.
HistoryTable readHistoryTable(HistoryReader& reader, const HistoryQuery& query);
