#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/radio_address.h"

// A turbine as the site names it: its radio module answers node discovery
// with the node identifier TURBINE-k.  The inverter behind the module is not
// named by it; its address (its serial number) comes with its answers.
struct WatchedTurbine {
    uint32_t number = 0;  // k of TURBINE-k
    RadioAddress radio;   // the module's 64-bit and network address
};

// Runs node discovery (at least twice, since an answer may be lost) and
// returns the turbines that answered any round, by number, each number once.
// False when the local radio module did not take the first request.
bool discoverTurbines(std::vector<WatchedTurbine>& out);
