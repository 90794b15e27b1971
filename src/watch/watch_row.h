#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anemometer/anemometer_reading.h"
#include "core/record.h"
#include "protocol/packet_interfaces.h"

enum class WatchedDevice { Turbine, Anemometer };

// One turbine's answer (or its silence) in one round of `watch`, or the
// anemometer's.
struct WatchPoll {
    int64_t hostTime = 0;  // seconds since 1970, when the poll ended
    WatchedDevice device = WatchedDevice::Turbine;
    uint32_t turbine = 0;  // k of the node TURBINE-k; 0 for the current radio target
    bool answered = false;
    InverterReply reply;       // a turbine's answer: the status record, inside the poll's result
    AnemometerReading counts;  // the anemometer's answer: its counts, inside the poll's result
    std::string reason;        // when not answered: why, as the exchange's reason line says it
};

// A turbine's poll as a record of the command "watch": the turbine number
// (for the current target, the inverter address of the reply), then
// "inverter" (the reply's address) and every field of the status record.
// The anemometer's poll as a record of the command "watch anem" (turbine 0):
// sample_count, time_s (the anemometer's clock), counts (every whole sample
// of the block), count_mean and count_max; the anemometer does not say the
// unit of its counts, so they are written as they come.
Record watchRecord(const WatchPoll& poll);

// The command of a poll's record and failure.
const char* watchRecordCommand(const WatchPoll& poll);

// The CSV columns: host_time, turbine, ok, inverter, every status record
// field by its unit-named name, with the anemometer anem_sample_count,
// anem_time_s, anem_count_mean, anem_count_max, then reason.  Every row has
// exactly these; the anemometer's row says "anemometer" in the turbine column
// and leaves the status columns empty, a turbine's leaves the anem_ columns.
enum class AnemometerColumns { Without, With };
std::vector<std::string> watchCsvHeader(AnemometerColumns anemometer = AnemometerColumns::Without);
std::vector<std::string> watchCsvRow(const WatchPoll& poll,
                                     AnemometerColumns anemometer = AnemometerColumns::Without);

// The table on standard output: one header line, one line per poll.
std::string watchTableHeader();
std::string watchTableLine(const WatchPoll& poll);

// A record value as CSV text: null empty, true/false 1/0, numbers in their
// shortest exact form.
std::string recordValueText(const RecordValue& value);
