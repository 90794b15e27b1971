#pragma once

#include "link/radio_link.h"

// Opens adapter N (see adapterPath) and puts the radio link's receive stack
// on it.  False when the adapter cannot be opened; the old port is closed
// either way.
bool connect(RadioLink& radio, int deviceIndex, int baud);
// The same for an explicit device text (the -D option): a serial device path
// or a kind claimed by another port factory such as "sim".
bool connectDevice(RadioLink& radio, const char* device, int baud);
