#include "monitor/watch_row.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/utc_time_text.h"
#include "monitor/status_record_values.h"

namespace {

// The status fields the table shows, in its column order, with their widths.
struct TableColumn {
    const char* field;
    int width;
};
constexpr TableColumn kTableColumns[] = {
    {"state", 12},    {"power_w", 7},   {"rpm", 5},          {"line1_v", 7},
    {"energy_wh", 10}, {"cpu1_temp_c", 11},
};

const RecordValue* findField(const Record& record, const char* name) {
    for (const NamedValue& field : record.fields)
        if (field.name == name) return &field.value;
    return nullptr;
}

uint32_t shownTurbine(const WatchPoll& poll) {
    if (poll.turbine != 0 || !poll.answered) return poll.turbine;
    return poll.reply.address;
}

}  // namespace

std::string recordValueText(const RecordValue& value) {
    struct Text {
        std::string operator()(std::nullptr_t) const { return ""; }
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(int64_t n) const { return std::to_string(n); }
        std::string operator()(double d) const {
            char buffer[32];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
            return std::string(buffer, end);
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const RecordEntries&) const { return ""; }
        std::string operator()(const RecordIntegers&) const { return ""; }
    };
    return std::visit(Text{}, value);
}

Record watchRecord(const WatchPoll& poll) {
    Record status = statusRecord("watch", poll.answered ? poll.reply : InverterReply{});
    Record record;
    record.command = "watch";
    record.turbine = shownTurbine(poll);
    record.fields.push_back(
        {"inverter", poll.answered ? RecordValue(int64_t{poll.reply.address}) : nullptr});
    for (NamedValue& field : status.fields) record.fields.push_back(std::move(field));
    return record;
}

std::vector<std::string> watchCsvHeader() {
    std::vector<std::string> header{"host_time", "turbine", "ok"};
    for (const NamedValue& field : watchRecord(WatchPoll{}).fields) header.push_back(field.name);
    header.push_back("reason");
    return header;
}

std::vector<std::string> watchCsvRow(const WatchPoll& poll) {
    const Record record = watchRecord(poll);
    std::vector<std::string> row{isoUtcText(poll.hostTime),
                                 record.turbine ? std::to_string(record.turbine) : "",
                                 poll.answered ? "1" : "0"};
    for (const NamedValue& field : record.fields) row.push_back(recordValueText(field.value));
    row.push_back(poll.answered ? "" : poll.reason);
    return row;
}

std::string watchTableHeader() {
    char line[256];
    int n = std::snprintf(line, sizeof line, "%-20s %7s %8s", "time", "turbine", "inverter");
    for (const TableColumn& column : kTableColumns)
        n += std::snprintf(line + n, sizeof line - n, " %*s", column.width, column.field);
    return std::string(line) + "\n";
}

std::string watchTableLine(const WatchPoll& poll) {
    const Record record = watchRecord(poll);
    const std::string turbine = record.turbine ? std::to_string(record.turbine) : "target";
    std::string line(256, '\0');
    int n = std::snprintf(line.data(), line.size(), "%-20s %7s", isoUtcText(poll.hostTime).c_str(),
                          turbine.c_str());
    line.resize(n);
    if (!poll.answered) return line + " no answer: " + poll.reason + "\n";
    line += " " + std::string(8 - std::min<size_t>(8, std::to_string(poll.reply.address).size()), ' ') +
            std::to_string(poll.reply.address);
    for (const TableColumn& column : kTableColumns) {
        const RecordValue* value = findField(record, column.field);
        std::string text = value ? recordValueText(*value) : "";
        if (text.empty()) text = "-";
        if (static_cast<int>(text.size()) < column.width)
            text.insert(0, column.width - text.size(), ' ');
        line += " " + text;
    }
    return line + "\n";
}
