#include "history/watch_history_rows.h"

#include <string>

HistoryRow watchHistoryRow(const WatchPoll& poll) {
    HistoryRow row;
    row.answered = poll.answered;
    row.reason = poll.answered ? "" : poll.reason;
    const bool anemometer = poll.device == WatchedDevice::Anemometer;
    if (anemometer) {
        row.device = "anemometer";
    } else if (const uint32_t number = watchTurbineNumber(poll)) {
        row.device = std::to_string(number);
    }
    if (!poll.answered) return row;
    Record record = watchRecord(poll);
    for (NamedValue& field : record.fields) {
        if (field.name == "node") continue;
        if (anemometer) field.name = "anem_" + field.name;
        row.values.push_back(std::move(field));
    }
    return row;
}
