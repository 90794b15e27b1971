#include "service/inverter_event_reading.h"

#include <algorithm>

#include "monitor/inverter_records.h"
#include "protocol/exchange_result.h"
#include "protocol/request_catalogue.h"

namespace {

// The index goes out as 16 bits (inv event refuses more, too).
constexpr int64_t kHighestEventIndex = 0xFFFF;

}  // namespace

EventSpan eventsToRead(int64_t eventCount, std::optional<int64_t> mark) {
    const int64_t count = std::min(eventCount, kHighestEventIndex);
    if (count < 1) return {};
    if (!mark || *mark > count) return {std::max<int64_t>(1, count - kFirstEvents + 1), count};
    return {*mark + 1, std::min(count, *mark + kEventsPerRead)};
}

EventReading readInverterEvents(Session& session, const Target& target, EventSpan span) {
    EventReading reading;
    for (int64_t k = span.first; k <= span.last; ++k) {
        const ExchangeResult result = readEvent(session, target, static_cast<int32_t>(k));
        if (!result) {
            reading.reason =
                "event " + std::to_string(k) + " not read: " + exchangeFailureReason(result);
            break;
        }
        const SingleEvent event = decodeSingleEvent(result.reply.payload());
        reading.events.push_back(
            {k, result.reply.address, singleEventRecord("inv event", result.reply.address, event)});
        reading.mark = k;
    }
    return reading;
}
