#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/radio_address.h"
#include "link/radio_link.h"

// A turbine as the site names it: its radio module answers node discovery
// with the node identifier TURBINE-k.  The inverter behind the module is not
// named by it; its address (its serial number) comes with its answers.
struct WatchedTurbine {
    uint32_t number = 0;  // k of TURBINE-k
    RadioAddress radio;   // the module's 64-bit and network address
};

// The anemometer's radio module answers node discovery as this node.
inline constexpr const char* kAnemometerNodeName = "ANEMOMETER";

// What node discovery found of the site.
struct WatchedSite {
    std::vector<WatchedTurbine> turbines;  // by number, each number once
    bool hasAnemometer = false;
    RadioAddress anemometer;
};

// Runs node discovery (at least twice, since an answer may be lost, and again
// while a round finds a node the earlier ones missed) and returns the
// turbines and the anemometer that answered any round, with the turbine
// modules the module cache knows and discovery missed.  False when the local
// radio module did not take the first request.
// With `expected` modules, discovery may end early once they have all
// answered (site/site_nodes.h).
bool discoverSite(RadioLink& link, WatchedSite& out,
                  const std::vector<RadioAddress>& expected = {});
