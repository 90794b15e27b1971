#pragma once
#include <cstdint>
#include <string>

// Which radio module serves which turbine.  The turbine number (-t, turb,
// set turb) is its inverter's address; node discovery names modules
// TURBINE-k but says nothing of the inverter behind them, so each turbine
// module is asked once (inverter 0, which the inverter behind it answers) and
// the answers' senders make the map.  The map is kept for the run and in a
// small cache file between runs (radioModuleCachePath()); an entry is tried
// first and looked up again when its turbine does not answer there.
//
// Whenever the target turbine changes, the radio target is pointed at its
// module, unless the run gave its radio target itself (-z, ztar), which
// always wins, or the turbine is 0 or answers behind no turbine module (the
// radio target then stays; -v says so).  The program entry switches this on
// once the link is open (tests of single commands run without it).

void enableTurbineModuleChoice();
// -z or ztar: the radio target is the run's own from now on.
void noteRadioTargetGiven();
// Points the radio target at the target turbine's module (see above).
void chooseTurbineModule();

// $XDG_CACHE_HOME/turbinectl/radio-modules, else ~/.cache/turbinectl/...;
// empty when neither variable is set.
std::string radioModuleCachePath();
