#include "anemometer/anemometer_query.h"

#include "core/settings.h"
#include "protocol/transaction.h"

namespace {

// The anemometer is not an inverter: its messages are plain bytes, and no
// reply code is matched.
constexpr uint32_t kAnemometerWaitMs = 1200;
constexpr uint32_t kMessageCycles = 1;
constexpr uint8_t kCountsQuery = 'C';
constexpr uint8_t kValuesQuery = 'r';

ExchangeResult ask(const ByteView& message, uint32_t cycles) {
    return exchangeFrame(message, kAnemometerWaitMs, cycles);
}

}  // namespace

ExchangeResult askAnemometerCounts() {
    const uint8_t query = kCountsQuery;
    return ask(ByteView(&query, 1), retries);
}

ExchangeResult askAnemometerValues() {
    const uint8_t query = kValuesQuery;
    return ask(ByteView(&query, 1), retries);
}

ExchangeResult sendAnemometerMessage(const ByteView& message) {
    return ask(message, kMessageCycles);
}

AnemometerReading anemometerCounts(const ExchangeResult& answered) {
    return decodeCounts(answered.text.blockView());
}

AnemometerReading anemometerValues(const ExchangeResult& answered) {
    return decodeValues(answered.text.blockView());
}
