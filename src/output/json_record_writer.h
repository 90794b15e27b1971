#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/record_writer.h"

// Records as JSON, one object per line:
//   {"command":..., "turbine":..., "host_time":"2026-12-14T12:00:00Z", "ok":true, <fields>}
//   {"command":..., "turbine":..., "host_time":..., "ok":false, <fields>, "reason":...}
// Fields keep their order; entries become arrays of objects.  Text that is not
// valid UTF-8 has its bad bytes replaced by U+FFFD, and a double that is not
// finite is written as null, so every line parses.
std::string jsonRecordLine(const Record& record, int64_t hostTime);
std::string jsonFailureLine(const RecordFailure& failure, int64_t hostTime);

// Seconds since 1970 on the host, read for every line.
using HostClock = int64_t (*)();
int64_t hostClockNow();

// Writes each line to `out` and flushes it, so the line stands before any
// reason line the command then writes on standard error.  A line that could
// not be encoded or written is kept as lost until the interpreter asks.
class JsonRecordWriter : public RecordWriter {
  public:
    explicit JsonRecordWriter(std::FILE* out, HostClock clock = hostClockNow)
        : out(out), clock(clock) {}
    void writeRecord(const Record& record) override;
    void writeFailure(const RecordFailure& failure) override;
    LostOutput takeLostOutput() override;

  private:
    void writeLine(const std::string& line);

    LostOutput lost;

    std::FILE* out;
    HostClock clock;
};
