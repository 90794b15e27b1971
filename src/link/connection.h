#pragma once

#include <string>

#include "link/radio_link.h"

// Opens adapter N (see adapterPath) and puts the radio link's receive stack
// on it.  False when the adapter cannot be opened; the old port is closed
// either way.
bool connect(RadioLink& radio, int deviceIndex, int baud);
// The same for an explicit device text (the -D option): a serial device path
// or a kind claimed by another port factory such as "sim".
bool connectDevice(RadioLink& radio, const char* device, int baud);

// One try at opening the adapter that went away (RadioLink::adapterGone) at
// its by-id path and speed, quietly: on success the receive stack is on the
// new port and the loss is over; otherwise the reason (the path does not
// exist yet, or why the open failed).  site/adapter_reopen.h waits with it.
struct ReopenAttempt {
    bool reopened = false;
    std::string reason;
};
ReopenAttempt reopenAdapter(RadioLink& radio);
