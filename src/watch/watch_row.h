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
    uint32_t node = 0;          // k of the node TURBINE-k; 0 for the current radio target
    uint32_t askedTurbine = 0;  // the inverter address the request named
    bool answered = false;
    InverterReply reply;       // a turbine's answer: the status record, inside the poll's result
    AnemometerReading counts;  // the anemometer's answer: its counts, inside the poll's result
    std::string reason;        // when not answered: why, as the exchange's reason line says it
};

// A turbine's poll as a record of the command "watch": turbine the inverter
// address of the reply (the one asked when none came), then "node" (k of
// TURBINE-k, null for the current radio target), "inverter" (the reply's
// address, null unanswered) and every field of the status record.
// The anemometer's poll as a record of the command "watch anem" (turbine 0):
// sample_count, time_s (the anemometer's clock), counts (every whole sample
// of the block), count_mean and count_max; the anemometer does not say the
// unit of its counts, so they are written as they come.
Record watchRecord(const WatchPoll& poll);

// A poll with its record, decoded once: the object of the poll (--json, the
// broker) and the values its table line and CSV row are rendered from.
struct WatchRow {
    WatchPoll poll;
    Record record;
};
WatchRow watchRow(const WatchPoll& poll);

// A poll that got no answer, with its reason: a turbine's names its node as
// its record would.
RecordFailure watchFailure(const WatchPoll& poll);

// The command of a poll's record and failure.
const char* watchRecordCommand(const WatchPoll& poll);

// The turbine number of the table's and the CSV's turbine column and of the
// broker's topic: k, or for the current radio target the address of the
// inverter that answered (0 unanswered).
uint32_t watchTurbineNumber(const WatchPoll& poll);

// The CSV columns: host_time, turbine, ok, inverter, every status record
// field by its unit-named name, with the anemometer anem_sample_count,
// anem_time_s, anem_count_mean, anem_count_max, then reason.  Every row has
// exactly these; the anemometer's row says "anemometer" in the turbine column
// and leaves the status columns empty, a turbine's leaves the anem_ columns.
enum class AnemometerColumns { Without, With };
std::vector<std::string> watchCsvHeader(AnemometerColumns anemometer = AnemometerColumns::Without);
std::vector<std::string> watchCsvRow(const WatchRow& row,
                                     AnemometerColumns anemometer = AnemometerColumns::Without);

// The table on standard output: one header line, one line per poll.
std::string watchTableHeader();
std::string watchTableLine(const WatchRow& row);

// A record value as CSV text: null empty, true/false 1/0, numbers in their
// shortest exact form.
std::string recordValueText(const RecordValue& value);
