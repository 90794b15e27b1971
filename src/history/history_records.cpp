#include "history/history_records.h"

#include <charconv>
#include <cmath>

#include "core/csv_line.h"
#include "core/utc_time_text.h"
#include "watch/watch_row.h"

namespace {

RecordValue nodeOf(const std::string& device) {
    int64_t k = 0;
    const char* last = device.data() + device.size();
    const auto [end, error] = std::from_chars(device.data(), last, k);
    if (device.empty() || error != std::errc() || end != last) return nullptr;
    return k;
}

// A counter kept as an integer stays one (energy_wh is), as the CSV shows it.
RecordValue energyValue(double wh) {
    const double whole = std::floor(wh);
    if (whole == wh && std::fabs(wh) < 9e15) return static_cast<int64_t>(whole);
    return wh;
}

// YYYY-MM-DD of a day since 1970.
std::string dayText(int64_t day) {
    return isoUtcText(day * 86400).substr(0, 10);
}

}  // namespace

RecordValue historyRecordValue(const SqlValue& value) {
    struct Convert {
        RecordValue operator()(std::nullptr_t) const { return nullptr; }
        RecordValue operator()(int64_t n) const { return n; }
        RecordValue operator()(double d) const { return d; }
        RecordValue operator()(const std::string& s) const { return s; }
    };
    return std::visit(Convert{}, value);
}

Record historyRowRecord(const std::vector<std::string>& columns, const HistoryRowStream::Row& row) {
    Record record{"history", 0, {}};
    record.fields.push_back({"time", isoUtcText(row.time)});
    record.fields.push_back({"step", std::string(row.minute ? "minute" : "raw")});
    record.fields.push_back({"node", nodeOf(*row.device)});
    record.fields.push_back({"device", *row.device});
    record.fields.push_back({"answered", historyRecordValue(row.values[0])});
    for (size_t i = 1; i < columns.size(); ++i) {
        RecordValue value = historyRecordValue(row.values[i]);
        if (columns[i] == "inverter")
            if (const int64_t* address = std::get_if<int64_t>(&value))
                record.turbine = static_cast<uint32_t>(*address);
        record.fields.push_back({columns[i], std::move(value)});
    }
    return record;
}

std::vector<std::string> historyCsvHeader(const std::vector<std::string>& columns) {
    std::vector<std::string> header{"host_time", "turbine"};
    header.insert(header.end(), columns.begin(), columns.end());
    return header;
}

namespace {

template <typename Number>
void appendNumber(std::string& out, Number n) {
    char digits[32];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace

void appendHistoryCsvRow(std::string& out, const HistoryRowStream::Row& row) {
    // Written straight into the line: the same text as recordValueText
    // gives, without a string a field.
    struct Field {
        std::string& out;
        void operator()(std::nullptr_t) const {}
        void operator()(int64_t n) const { appendNumber(out, n); }
        void operator()(double d) const { appendNumber(out, d); }
        void operator()(const std::string& s) const { appendCsvField(out, s); }
    };
    appendIsoUtcText(out, row.time);
    out += ',';
    appendCsvField(out, *row.device);
    for (const SqlValue& value : row.values) {
        out += ',';
        std::visit(Field{out}, value);
    }
    out += "\r\n";
}

Record historyDayRecord(const std::string& device, const HistoryReader::DayEnergy& day) {
    return Record{"history day",
                  0,
                  {{"day", dayText(day.day)},
                   {"node", nodeOf(device)},
                   {"device", device},
                   {"energy_wh", energyValue(day.lastWh)},
                   {"produced_wh", energyValue(day.producedWh)}}};
}

std::vector<std::string> historyDayCsvHeader() {
    return {"day", "turbine", "energy_wh", "produced_wh"};
}

std::vector<std::string> historyDayCsvRow(const std::string& device,
                                          const HistoryReader::DayEnergy& day) {
    return {dayText(day.day), device, recordValueText(day.lastWh), recordValueText(day.producedWh)};
}
