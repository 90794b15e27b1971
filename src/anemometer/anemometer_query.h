#pragma once
#include "anemometer/anemometer_reading.h"
#include "core/byte_view.h"
#include "protocol/exchange_result.h"

// The questions the anemometer answers, asked of the current radio target
// through the text interface (which must be selected).
//
// The counts and values queries only read, so they are asked again as often
// as the retries setting allows; a text message may make the anemometer act,
// so it goes out once.  Any completed answer ends the wait; the result holds
// its line and block.
ExchangeResult askAnemometerCounts();
ExchangeResult askAnemometerValues();
ExchangeResult sendAnemometerMessage(const ByteView& message);

// The block of an answer, decoded; the reading's data lies inside the
// result, so it is valid as long as the result lives where it is.
AnemometerReading anemometerCounts(const ExchangeResult& answered);
AnemometerReading anemometerValues(const ExchangeResult& answered);
