#include "sim/sim_data_log.h"

#include <algorithm>

#include "core/byte_view.h"
#include "core/crc16.h"
#include "sim/sim_random.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kHistory = 7 * kDay;
constexpr double kMeanPower = 550.0;  // W over a typical day

// The ten logged quantities in record order with their typical lowest and
// highest values (in the units the inverter logs them).
struct Quantity {
    int low;
    int high;
};
constexpr Quantity kQuantities[10] = {
    {0, 1800},     // Pout, W
    {60, 380},     // AltRPM
    {25, 120},     // WSpeed, 0.1 m/s
    {620, 760},    // TTSR, 0.01
    {110, 130},    // RampStartRPM
    {250, 480},    // ThsM, 0.1 C
    {3700, 3900},  // Vdcl, 0.1 V
    {1190, 1222},  // Vline1, 0.1 V
    {1188, 1220},  // Vline2, 0.1 V
    {5995, 6005},  // LineFreq, 0.01 Hz
};

int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

SimDataLog::SimDataLog(uint64_t seedValue, int64_t hostSecondsAtStart, uint32_t energyWhAtStart)
    : seed(seedValue),
      historyStart(floorDiv(hostSecondsAtStart - kHistory, kPeriod) * kPeriod),
      energyAtStart(energyWhAtStart) {}

uint32_t SimDataLog::recordCount(int64_t hostSeconds) const {
    int64_t n = (hostSeconds - historyStart) / kPeriod;
    return static_cast<uint32_t>(std::clamp<int64_t>(n, 0, 0xFFFF));
}

void SimDataLog::descriptor(int64_t clockSeconds, int64_t hostSeconds, SimReply& reply) const {
    reply.word32(static_cast<uint32_t>(clockSeconds));
    reply.word(1);  // lognumber
    reply.word(static_cast<uint16_t>(recordCount(hostSeconds)));
    reply.word(kPeriod);
    reply.word(kRecordLength);
    reply.word(8);  // header_length
    reply.word(1);  // avg
    reply.word(1);  // minmax
    reply.word(4);  // statuses
    reply.word(0);  // errorflag
    reply.word(2);  // flashtype
}

void SimDataLog::record(int64_t from, int64_t to, SimReply& reply) const {
    SimReply r;
    int64_t duration = std::max<int64_t>(to - from, 0);
    double power = kMeanPower * (1.0 + 0.5 * simNoise(seed, 20, from));
    auto acc = [&](int64_t t) {
        double wh = energyAtStart + (t - historyStart - kHistory) * kMeanPower / 3600.0;
        return static_cast<uint32_t>(std::max(wh, 0.0));
    };
    double rpm = 150 + 60 * simNoise(seed, 21, from);
    r.word32(static_cast<uint32_t>(from));
    r.word32(static_cast<uint32_t>(to));
    r.word32(acc(to));
    r.word32(static_cast<uint32_t>(power * static_cast<double>(duration) / 3600.0));
    r.word32(static_cast<uint32_t>(duration * 9 / 10));
    r.word32(static_cast<uint32_t>(duration * 99 / 100));
    r.word32(static_cast<uint32_t>(rpm * static_cast<double>(duration)));
    r.word32(static_cast<uint32_t>(duration));
    for (int q = 0; q < 10; ++q) {
        double spread = (kQuantities[q].high - kQuantities[q].low) / 4.0;
        r.word(static_cast<uint16_t>(kQuantities[q].low +
                                     spread * (1 + simNoise(seed, 30 + q, from)) / 2));
    }
    for (int q = 0; q < 10; ++q) {
        double spread = (kQuantities[q].high - kQuantities[q].low) / 4.0;
        r.word(static_cast<uint16_t>(kQuantities[q].high -
                                     spread * (1 + simNoise(seed, 40 + q, from)) / 2));
    }
    Crc16 crc;
    crc.update(ByteView(r.payload.data(), static_cast<uint32_t>(r.payload.size())));
    r.word(crc.value());
    reply.payload.insert(reply.payload.end(), r.payload.begin(), r.payload.end());
}

void SimDataLog::dataLogRecord(uint32_t n, int64_t hostSeconds, SimReply& reply) const {
    int64_t newestEnd = floorDiv(hostSeconds, kPeriod) * kPeriod;
    int64_t end = newestEnd - static_cast<int64_t>(n) * kPeriod;
    record(end - kPeriod, end, reply);
}

void SimDataLog::dayRecord(int32_t n, int64_t hostSeconds, SimReply& reply) const {
    int64_t today = floorDiv(hostSeconds, kDay) * kDay;
    int64_t from = today - static_cast<int64_t>(n) * kDay;
    int64_t to = n == 0 ? hostSeconds : from + kDay - 1;
    record(from, to, reply);
}

void SimDataLog::counts(int64_t hostSeconds, SimReply& reply) const {
    reply.word(static_cast<uint16_t>(recordCount(hostSeconds)));
    reply.word(8);               // days held
    reply.word(kDay / kPeriod);  // records per day
    reply.word(kPeriod);
    reply.word(0);  // write errors
    reply.word(3);  // resets
}
