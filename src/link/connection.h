#pragma once

// Opens adapter N (see adapterPath) and assembles the receive stack on it:
// port, capture layer, API frame assembler, dispatcher, and the default
// inverter packet interface.  False when the adapter cannot be opened; the old
// link is gone either way.
bool connect(int deviceIndex, int baud);

// The same for an explicit device text (the -D option): a serial device path
// or a kind claimed by another port factory such as "sim".
bool connectDevice(const char* device, int baud);

// The device text of the last connect attempt ("" before the first).
const char* connectedDevice();

// Closes the current link (the port gets its own settings back); nothing
// when none is open.
void dropLink();
