#pragma once

// Whether this run put the target's inverter into its bootloader and has not
// taken it out again.  A bootloader does not answer application requests, so
// a failure reason can say how to leave it.  Only what this run did is known:
// an inverter left in its bootloader by an earlier run is not.
void noteBootloaderEntered(bool entered);
bool bootloaderEnteredThisRun();
