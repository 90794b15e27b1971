#pragma once
#include "anemometer/anemometer_reading.h"
#include "core/byte_view.h"
#include "protocol/exchange_result.h"

// The questions the anemometer answers, asked of the current radio target
// through the text interface (which must be selected).
//
// The counts and values queries only read, so they are asked again as often
// as the retries setting allows; a text message may make the anemometer act,
// so it goes out once.  Any completed answer ends the wait.
ExchangeResult askAnemometerCounts();
ExchangeResult askAnemometerValues();
ExchangeResult sendAnemometerMessage(const ByteView& message);

// The block of the last answer, decoded; valid until the next exchange.
AnemometerReading lastAnemometerCounts();
AnemometerReading lastAnemometerValues();
