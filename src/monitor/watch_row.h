#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/record.h"
#include "protocol/packet_interfaces.h"

// One turbine's answer (or its silence) in one round of `watch`.
struct WatchPoll {
    int64_t hostTime = 0;      // seconds since 1970, when the poll ended
    uint32_t turbine = 0;      // k of the node TURBINE-k; 0 for the current radio target
    bool answered = false;
    InverterReply reply;       // when answered: the status record, valid until the next exchange
    std::string reason;        // when not: why, as the exchange's reason line says it
};

// The poll as a record of the command "watch": the turbine number (for the
// current target, the inverter address of the reply), then "inverter" (the
// reply's address) and every field of the status record.
Record watchRecord(const WatchPoll& poll);

// The CSV columns: host_time, turbine, ok, inverter, every status record
// field by its unit-named name, reason.  Every row has exactly these.
std::vector<std::string> watchCsvHeader();
std::vector<std::string> watchCsvRow(const WatchPoll& poll);

// The table on standard output: one header line, one line per poll.
std::string watchTableHeader();
std::string watchTableLine(const WatchPoll& poll);

// A record value as CSV text: null empty, true/false 1/0, numbers in their
// shortest exact form.
std::string recordValueText(const RecordValue& value);
