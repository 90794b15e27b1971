#pragma once
#include "anemometer/anemometer_reading.h"
#include "core/byte_view.h"
#include "protocol/exchange_result.h"
#include "protocol/session.h"

// The questions the anemometer answers, asked of the target's module; the
// answer comes back on the target's interface, which must be the text one.
//
// The counts and values queries only read, so they are asked again as often
// as the target's policy allows; a text message may make the anemometer act,
// so it goes out once.  Any completed answer ends the wait; the result holds
// its line and block.
ExchangeResult askAnemometerCounts(Session& session, const Target& target);
ExchangeResult askAnemometerValues(Session& session, const Target& target);
ExchangeResult sendAnemometerMessage(Session& session, const Target& target,
                                     const ByteView& message);

// The block of an answer, decoded; the reading's data lies inside the
// result, so it is valid as long as the result lives where it is.
AnemometerReading anemometerCounts(const ExchangeResult& answered);
AnemometerReading anemometerValues(const ExchangeResult& answered);
