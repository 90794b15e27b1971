#pragma once
#include <cstdint>

#include "protocol/retry_policy.h"

// Where an inverter request goes and how persistently: by default the
// session's target turbine and retry policy; a caller that needs another
// address or attempt count passes its own instead of changing the settings.
struct RequestRoute {
    uint32_t turbine = 0;
    RetryPolicy policy;
};

// The target turbine and the retry policy of the session.
RequestRoute sessionRoute();
