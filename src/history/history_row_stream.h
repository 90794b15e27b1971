#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "history/history_table.h"

// The rows of an export read one at a time, by time and then device, with
// every column's series stepped side by side: a month of rounds passes
// through without being held in memory.
class HistoryRowStream {
  public:
    struct Row {
        int64_t time = 0;
        const std::string* device = nullptr;  // the stream's; valid while it lives
        bool minute = false;
        std::vector<SqlValue> values;  // ok, then the fields; null where the row has none
    };

    struct Opening {
        std::unique_ptr<HistoryRowStream> stream;  // null when refused or failed
        std::string fault;                         // then why, naming the file or field
    };
    // The same rows, columns and refusals as readHistoryTable.
    static Opening open(HistoryReader& reader, const HistoryQuery& query);

    // "ok" then the fields, after host_time and turbine.
    const std::vector<std::string>& columns() const { return columns_; }
    // The next row into `row` (its buffers are reused); false at the end or
    // when a read failed (fault() then says so: a statement, or a damaged
    // block).
    bool next(Row& row);
    const std::string& fault() const { return fault_; }

  private:
    struct DeviceSeries {
        std::string device;
        std::vector<HistoryReader::Cursor> columns;  // as columns_, "ok" first
    };
    HistoryRowStream(HistoryReader& reader, std::vector<std::string> columns);
    bool failedRead(const HistoryReader::Cursor& cursor);

    HistoryReader& reader;
    std::vector<std::string> columns_;
    std::vector<DeviceSeries> devices;
    std::string fault_;
};
