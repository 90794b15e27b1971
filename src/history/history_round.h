#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/record.h"

// What one round of polls hands the history: a row per device polled, and
// the inverter events read so far.  Plain values, so the writer knows nothing
// of the commands that polled.
struct HistoryRow {
    // The turbine column of watch --csv: k of the node TURBINE-k ("3"), or
    // "anemometer".
    std::string device;
    bool answered = false;
    std::string reason;  // when not answered: why, as the poll's reason line says it
    // The poll's values under their watch --csv column names ("power_w",
    // "anem_count_mean").  A null is not stored; true/false is stored as 1/0;
    // lists are not stored.
    NamedValues values;
};

// The last inverter event a device's events have been read up to, so the
// next run reads only the ones after it.
struct EventMark {
    std::string device;
    int64_t lastIndex = 0;
};

struct HistoryRound {
    int64_t time = 0;  // seconds since 1970, when the round ended
    std::vector<HistoryRow> rows;
    std::vector<EventMark> eventMarks;
};
