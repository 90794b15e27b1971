#pragma once

#include "core/record.h"
#include "protocol/packet_interfaces.h"

// The status reply as one record of named values, for `stat` (every view
// letter), `msta` and `dsta` alike: the firmware and op versions (texts, as
// the views print them: "4.12"), the state name, then every field of the
// status table under its record name, in record order.
//
// Units are those of the names: scaled fields are divided down (tenths,
// hundredths), temperatures stay in °C (the DECI line's °F is its own), signed
// fields are two's complement, and the inverter clock is an ISO 8601 UTC text.
// Every field is present: one the reply does not hold (a short reply, ev_value
// before op version 3.00) is null, and so is a clock of 2^31 s or more, which
// has no date in the inverter's signed time range.
Record statusRecord(const char* command, const InverterReply& reply);
