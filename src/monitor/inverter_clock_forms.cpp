#include "monitor/inverter_clock_forms.h"

#include <cstdio>

#include "core/utc_time_text.h"
#include "monitor/utc_date.h"

namespace {
constexpr int64_t kPlainDeltaLimit = 10000;
constexpr uint32_t kLargestDatedClock = 0x7FFFFFFF;
}  // namespace

void printInverterTime(uint32_t seconds) {
    char date[kUtcDateSize];
    formatUtcDate(seconds, date, sizeof date);
    std::printf("+ inv time %s\n", date);
}

void printInverterRawTime(uint32_t seconds) {
    std::printf("+ invtime %d\n", static_cast<int>(static_cast<int32_t>(seconds)));
}

void printClockDelta(int64_t delta) {
    const int64_t magnitude = delta < 0 ? -delta : delta;
    if (magnitude < kPlainDeltaLimit) {
        std::printf("+ inv time delta %d\n", static_cast<int>(delta));
        return;
    }
    std::printf("+ inv time delta %c%lld:%02d:%02d\n", delta < 0 ? '-' : '+',
                static_cast<long long>(magnitude / 3600), static_cast<int>((magnitude / 60) % 60),
                static_cast<int>(magnitude % 60));
}

Record inverterClockRecord(const char* command, uint32_t turbine, uint32_t seconds,
                           int64_t hostSeconds) {
    Record record{command, turbine, {}};
    RecordValue date = nullptr;
    if (seconds <= kLargestDatedClock) date = isoUtcText(seconds);
    record.fields.push_back({"time_utc", std::move(date)});
    record.fields.push_back({"clock_s", static_cast<int64_t>(seconds)});
    record.fields.push_back({"delta_s", static_cast<int64_t>(seconds) - hostSeconds});
    return record;
}
