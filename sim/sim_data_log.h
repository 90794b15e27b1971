#pragma once
#include <cstdint>

#include "sim/sim_request.h"

// The inverter's data logging: ten-minute records and one record per day,
// both in the 74-byte data-record layout, derived from the seed and the
// record's time so that a record reads the same every time it is asked for.
class SimDataLog {
  public:
    SimDataLog(uint64_t seed, int64_t hostSecondsAtStart, uint32_t energyWhAtStart);

    static constexpr uint32_t kPeriod = 600;  // seconds per data-log record
    static constexpr uint32_t kRecordLength = 74;

    // Records logged up to the given calendar time (a week of history).
    uint32_t recordCount(int64_t hostSeconds) const;
    // Data-log descriptor, 24 bytes:
    //   t (4) | lognumber | records | period | length | header_length | avg |
    //   minmax | statuses | errorflag | flashtype   (2 bytes each, LE)
    void descriptor(int64_t clockSeconds, int64_t hostSeconds, SimReply& reply) const;
    // Data-log record n, counting back from the newest (0 = latest).
    void dataLogRecord(uint32_t n, int64_t hostSeconds, SimReply& reply) const;
    // The record of the day n days before today (0 = today so far).
    void dayRecord(int32_t n, int64_t hostSeconds, SimReply& reply) const;
    // Count list: records, days held, records per day, period, errors, resets.
    void counts(int64_t hostSeconds, SimReply& reply) const;

  private:
    // Data record, 74 bytes, little-endian:
    //   entered (4) | recorded (4) | acc Wh (4) | day Wh (4) | run secs (4) |
    //   grid-good secs (4) | rpm sum (4) | samples (4) | 10 minimums (2 each) |
    //   10 maximums (2 each) | CRC-16/ARC of bytes 0-71 (2)
    void record(int64_t from, int64_t to, SimReply& reply) const;
    uint64_t seed;
    int64_t historyStart;
    uint32_t energyAtStart;
};
