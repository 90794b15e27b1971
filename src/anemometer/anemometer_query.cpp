#include "anemometer/anemometer_query.h"

#include "protocol/transaction.h"

namespace {

// The anemometer is not an inverter: its messages are plain bytes, and no
// reply code is matched.
constexpr uint32_t kAnemometerWaitMs = 1200;
constexpr uint32_t kMessageCycles = 1;
constexpr uint8_t kCountsQuery = 'C';
constexpr uint8_t kValuesQuery = 'r';

ExchangeResult ask(Session& session, const Target& target, const ByteView& message,
                   uint32_t cycles) {
    return exchangeFrame(session, target, message, kAnemometerWaitMs, cycles);
}

}  // namespace

ExchangeResult askAnemometerCounts(Session& session, const Target& target) {
    const uint8_t query = kCountsQuery;
    return ask(session, target, ByteView(&query, 1), target.policy.attempts);
}

ExchangeResult askAnemometerValues(Session& session, const Target& target) {
    const uint8_t query = kValuesQuery;
    return ask(session, target, ByteView(&query, 1), target.policy.attempts);
}

ExchangeResult sendAnemometerMessage(Session& session, const Target& target,
                                     const ByteView& message) {
    return ask(session, target, message, kMessageCycles);
}

AnemometerReading anemometerCounts(const ExchangeResult& answered) {
    return decodeCounts(answered.text.blockView());
}

AnemometerReading anemometerValues(const ExchangeResult& answered) {
    return decodeValues(answered.text.blockView());
}
