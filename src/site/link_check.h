#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "link/radio_address.h"
#include "protocol/session.h"
#include "protocol/target.h"

// A few probes of one radio target: inverter requests (one attempt each, to
// inverter 0, which the inverter behind the module answers), what the local
// module's transmit statuses said of them, and the signal strength the target
// module reports (remote AT DB).
struct LinkCheck {
    RadioAddress radio;
    std::string name;       // the node's name when known
    uint32_t inverter = 0;  // the address of the inverter that answered first; 0 when none did
    uint32_t probes = 0;
    uint32_t answered = 0;
    uint32_t undelivered = 0;         // frames the radio reported undelivered
    uint32_t radioRetries = 0;        // retries the radio reported in its transmit statuses
    std::vector<double> roundTripMs;  // of the answered probes, ascending
    std::optional<int> signalDbm;     // none: the module did not answer DB

    // good: every probe answered, nothing undelivered; fair: at least 3 of 5;
    // poor: fewer; for none: not delivered when the radio reported every
    // probe undelivered, else told apart by whether the module itself
    // answered (the radio reaches it, the inverter is silent) or not.
    std::string verdict() const;
    // "5 of 5 probes answered, 0 undelivered, 0 radio retries, round trip
    // 7/8/12 ms (min/median/max), signal -40 dBm: good"
    std::string summary() const;

    static constexpr uint32_t kProbes = 5;
};

// ", round trip 7/8/12 ms (min/median/max)" of round trips sorted
// ascending; empty for none.  The record of a check rounds them to the same
// decimals, so both say the same milliseconds.
constexpr int kRoundTripDecimals = 0;
std::string roundTripText(const std::vector<double>& sortedMs);

// The check as the line of `link`: "TURBINE-2 (radio 0013a200-40000102): "
// or, without a name, "radio 0013a200-40000102: ", then the summary.
std::string linkCheckText(const LinkCheck& check);

// The check as the record of `link` (--json): turbine the inverter that
// answered (0, the address the probes ask, when none did), then node (k of
// TURBINE-k, null for 0: the radio target), node_name (null when unknown),
// ieee_address, network_address, probes, answered, undelivered,
// radio_retries, the round trips (min, median, max; null when nothing was
// answered), signal_dbm, verdict.
Record linkCheckRecord(const LinkCheck& check, uint32_t node);

// Probes the target's module (inverter 0 behind it, one attempt a probe).
LinkCheck checkModule(Session& session, const Target& target);
