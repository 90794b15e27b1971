#include "monitor/inverter_clock_forms.h"

#include "core/text_format.h"
#include "core/utc_time_text.h"
#include "monitor/utc_date.h"

namespace {
constexpr int64_t kPlainDeltaLimit = 10000;
constexpr uint32_t kLargestDatedClock = 0x7FFFFFFF;
}  // namespace

std::string inverterTimeText(uint32_t seconds) {
    char date[kUtcDateSize];
    formatUtcDate(seconds, date, sizeof date);
    return formatText("+ inv time %s\n", date);
}

std::string inverterRawTimeText(uint32_t seconds) {
    return formatText("+ invtime %d\n", static_cast<int>(static_cast<int32_t>(seconds)));
}

std::string clockDeltaText(int64_t delta) {
    const int64_t magnitude = delta < 0 ? -delta : delta;
    if (magnitude < kPlainDeltaLimit)
        return formatText("+ inv time delta %d\n", static_cast<int>(delta));
    return formatText("+ inv time delta %c%lld:%02d:%02d\n", delta < 0 ? '-' : '+',
                      static_cast<long long>(magnitude / 3600),
                      static_cast<int>((magnitude / 60) % 60), static_cast<int>(magnitude % 60));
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
