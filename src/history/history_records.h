#pragma once
#include <string>
#include <vector>

#include "core/record.h"
#include "history/history_reader.h"
#include "history/history_row_stream.h"

// The rows of an export as records and CSV lines: one row, two renderings.

// "history": time (the row's, ISO 8601 UTC), step ("raw" or "minute"), node
// (k of TURBINE-k, null for the anemometer), device (the turbine column's
// text), answered (1 or 0 for a raw row, the share of answered polls for a
// minute), then every field of the export (null where the row has none).
// turbine is the row's inverter when the export has that field, else 0.
// `columns` are the stream's.
Record historyRowRecord(const std::vector<std::string>& columns, const HistoryRowStream::Row& row);

// host_time, turbine, ok, then the fields: the names of watch --csv.
std::vector<std::string> historyCsvHeader(const std::vector<std::string>& columns);
// The row's CSV line, CRLF included, added to `out`.
void appendHistoryCsvRow(std::string& out, const HistoryRowStream::Row& row);

// "history day": day (YYYY-MM-DD), node, device, energy_wh (the counter at
// the day's last round) and produced_wh.
Record historyDayRecord(const std::string& device, const HistoryReader::DayEnergy& day);
std::vector<std::string> historyDayCsvHeader();
std::vector<std::string> historyDayCsvRow(const std::string& device,
                                          const HistoryReader::DayEnergy& day);

// A stored value as a record's.
RecordValue historyRecordValue(const SqlValue& value);
