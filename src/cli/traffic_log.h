#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"

// The exit report: seven figures of the radio traffic of a run, read once
// from the link and rendered as its line and as its record.
struct TrafficFigures {
    int64_t txStatuses = 0;
    int64_t packetsReceived = 0;
    int64_t retries = 0;
    int64_t deliveryFailures = 0;
    int64_t lastDeliveryStatus = 0;
    int64_t discoveries = 0;
    int64_t lastDiscoveryStatus = 0;
};

// "+zb=tx,received;retries,failures,last status;discoveries,last status\n"
std::string trafficReportLine(const TrafficFigures& figures);

// The "traffic" record: the figures by name, `turbine` the run's target.
Record trafficRecord(const TrafficFigures& figures, uint32_t turbine);

// Where -lf appends the exit report.
constexpr const char* kTrafficLogPath = "/var/tmp/zb.log";

// Appends text to the file at path, creating it (mode 0644) when missing and
// never truncating it.  Only a regular file takes the text: a symbolic link
// is refused, so nobody can point the shared log at another file, and so is a
// FIFO or device, which would hold the program at the end of its run.  False
// when nothing could be written; the reason is then on standard error, as
// one line naming the path.
bool appendToLog(const char* path, const char* text);
