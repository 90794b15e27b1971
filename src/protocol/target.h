#pragma once
#include <cstdint>
#include <string>

#include "link/radio_address.h"
#include "protocol/retry_policy.h"

// Where a request goes and how persistently, as one value that travels with
// the request: the turbine (its inverter's address; 0 names none, and then
// whichever inverter sits behind the module answers), the radio module it is
// reached through, the inverter interface its answer comes back on ('s'
// framed packets, 'a' text lines), and the retry policy.  A command over the
// whole site makes one target per module; nothing is swapped and restored.
struct Target {
    uint32_t turbine = 0;
    RadioAddress radio;
    char interface = 's';
    RetryPolicy policy = RetryPolicy::standard();
    // Why no inverter request may go to this target: the named turbine was
    // found behind no module, and the module kept here is an earlier
    // target's, whose inverter must not be asked in its place.  Empty when
    // requests may go.
    std::string refusal;

    // Inverter 0 behind `module`: whichever inverter sits there answers.
    Target behindModule(const RadioAddress& module) const {
        Target target = *this;
        target.turbine = 0;
        target.radio = module;
        target.refusal.clear();
        return target;
    }
    // The same target with another turbine address (same module).
    Target withTurbine(uint32_t address) const {
        Target target = *this;
        target.turbine = address;
        return target;
    }
    Target withPolicy(const RetryPolicy& other) const {
        Target target = *this;
        target.policy = other;
        return target;
    }
};
