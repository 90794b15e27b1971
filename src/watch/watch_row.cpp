#include "watch/watch_row.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "core/byte_reader.h"
#include "core/utc_time_text.h"
#include "monitor/status_record_values.h"

namespace {

// The status fields the table shows, in its column order, with their widths.
struct TableColumn {
    const char* field;
    int width;
};
constexpr TableColumn kTableColumns[] = {
    {"state", 12},  {"power_w", 7},    {"rpm", 5},
    {"line1_v", 7}, {"energy_wh", 10}, {"cpu1_temp_c", 11},
};

const RecordValue* findField(const Record& record, const char* name) {
    for (const NamedValue& field : record.fields)
        if (field.name == name) return &field.value;
    return nullptr;
}

// The anemometer fields that go into the CSV, under their column names.
struct AnemometerColumn {
    const char* field;
    const char* column;
};
constexpr AnemometerColumn kAnemometerColumns[] = {
    {"sample_count", "anem_sample_count"},
    {"time_s", "anem_time_s"},
    {"count_mean", "anem_count_mean"},
    {"count_max", "anem_count_max"},
};

Record anemometerRecord(const WatchPoll& poll) {
    Record record{"watch anem", 0, {}};
    const AnemometerReading& reading = poll.counts;
    const bool whole = poll.answered && reading.complete;
    RecordIntegers counts;
    if (whole) {
        ByteReader reader(reading.data);
        while (reader.remaining() >= 2) counts.push_back(reader.readWord16());
    }
    auto valueOr = [whole](RecordValue value) { return whole ? value : RecordValue(nullptr); };
    record.fields.push_back({"sample_count", valueOr(int64_t{reading.sampleCount})});
    record.fields.push_back({"time_s", valueOr(int64_t{reading.timeSeconds})});
    RecordValue mean = nullptr;
    RecordValue most = nullptr;
    if (!counts.empty()) {
        int64_t sum = 0;
        for (int64_t count : counts) sum += count;
        mean = static_cast<double>(sum) / static_cast<double>(counts.size());
        most = *std::max_element(counts.begin(), counts.end());
    }
    record.fields.push_back({"counts", std::move(counts)});
    record.fields.push_back({"count_mean", mean});
    record.fields.push_back({"count_max", most});
    return record;
}

// The CSV log has carried the firmware versions as numbers (4.12, 3.1) since
// its first row, and a log that spans an upgrade of turbinectl keeps one form
// per column, so the record's texts ("3.10") go back into that form there.
constexpr const char* kNumericVersionColumns[] = {"version", "op_version"};

std::string csvValueText(const NamedValue& field) {
    const std::string* text = std::get_if<std::string>(&field.value);
    const bool numeric =
        text && std::any_of(std::begin(kNumericVersionColumns), std::end(kNumericVersionColumns),
                            [&field](const char* column) { return field.name == column; });
    if (!numeric) return recordValueText(field.value);
    double number = 0;
    const auto read = std::from_chars(text->data(), text->data() + text->size(), number);
    return read.ec == std::errc() ? recordValueText(number) : *text;
}

bool isAnemometer(const WatchPoll& poll) {
    return poll.device == WatchedDevice::Anemometer;
}

// "inverter", then every field of the status record: the CSV's columns after
// the first three, and the record's fields after "node".
NamedValues turbineFields(const WatchPoll& poll) {
    Record status = statusRecord("watch", poll.answered ? poll.reply : InverterReply{});
    NamedValues fields;
    fields.push_back(
        {"inverter", poll.answered ? RecordValue(int64_t{poll.reply.address}) : nullptr});
    for (NamedValue& field : status.fields) fields.push_back(std::move(field));
    return fields;
}

RecordValue nodeValue(const WatchPoll& poll) {
    return poll.node ? RecordValue(int64_t{poll.node}) : RecordValue(nullptr);
}

}  // namespace

uint32_t watchTurbineNumber(const WatchPoll& poll) {
    if (poll.node != 0 || !poll.answered) return poll.node;
    return poll.reply.address;
}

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

const char* watchRecordCommand(const WatchPoll& poll) {
    return isAnemometer(poll) ? "watch anem" : "watch";
}

Record watchRecord(const WatchPoll& poll) {
    if (isAnemometer(poll)) return anemometerRecord(poll);
    Record record;
    record.command = "watch";
    record.turbine = poll.answered ? poll.reply.address : poll.askedTurbine;
    record.fields.push_back({"node", nodeValue(poll)});
    for (NamedValue& field : turbineFields(poll)) record.fields.push_back(std::move(field));
    return record;
}

WatchRow watchRow(const WatchPoll& poll) {
    return WatchRow{poll, watchRecord(poll)};
}

RecordFailure watchFailure(const WatchPoll& poll) {
    RecordFailure failure{watchRecordCommand(poll), 0, poll.reason};
    if (!isAnemometer(poll)) {
        failure.turbine = poll.askedTurbine;
        failure.fields.push_back({"node", nodeValue(poll)});
    }
    return failure;
}

std::vector<std::string> watchCsvHeader(AnemometerColumns anemometer) {
    std::vector<std::string> header{"host_time", "turbine", "ok"};
    for (const NamedValue& field : turbineFields(WatchPoll{})) header.push_back(field.name);
    if (anemometer == AnemometerColumns::With)
        for (const AnemometerColumn& column : kAnemometerColumns) header.push_back(column.column);
    header.push_back("reason");
    return header;
}

std::vector<std::string> watchCsvRow(const WatchRow& watched, AnemometerColumns anemometer) {
    const WatchPoll& poll = watched.poll;
    const Record& record = watched.record;
    std::vector<std::string> row{isoUtcText(poll.hostTime), "", poll.answered ? "1" : "0"};
    if (isAnemometer(poll)) {
        row[1] = "anemometer";
        row.resize(row.size() + turbineFields(WatchPoll{}).size());
        if (anemometer == AnemometerColumns::With) {
            for (const AnemometerColumn& column : kAnemometerColumns) {
                const RecordValue* value = findField(record, column.field);
                row.push_back(value ? recordValueText(*value) : "");
            }
        }
    } else {
        if (const uint32_t number = watchTurbineNumber(poll)) row[1] = std::to_string(number);
        // The record's fields after "node": the inverter, then the status record's.
        for (size_t i = 1; i < record.fields.size(); ++i)
            row.push_back(csvValueText(record.fields[i]));
        if (anemometer == AnemometerColumns::With)
            row.resize(row.size() + std::size(kAnemometerColumns));
    }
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

std::string watchTableLine(const WatchRow& row) {
    const WatchPoll& poll = row.poll;
    const Record& record = row.record;
    if (isAnemometer(poll)) {
        char head[64];
        std::snprintf(head, sizeof head, "%-20s %7s", isoUtcText(poll.hostTime).c_str(), "anem");
        std::string line = head;
        if (!poll.answered) return line + " no answer: " + poll.reason + "\n";
        for (const char* name : {"sample_count", "count_mean", "count_max"}) {
            const RecordValue* value = findField(record, name);
            const std::string text = value ? recordValueText(*value) : "";
            line += std::string(" ") + name + " " + (text.empty() ? "-" : text);
        }
        return line + "\n";
    }
    const uint32_t number = watchTurbineNumber(poll);
    const std::string turbine = number ? std::to_string(number) : "target";
    std::string line(256, '\0');
    int n = std::snprintf(line.data(), line.size(), "%-20s %7s", isoUtcText(poll.hostTime).c_str(),
                          turbine.c_str());
    line.resize(n);
    if (!poll.answered) return line + " no answer: " + poll.reason + "\n";
    line += " " +
            std::string(8 - std::min<size_t>(8, std::to_string(poll.reply.address).size()), ' ') +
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
