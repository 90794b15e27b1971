#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/radio_address.h"
#include "link/radio_link.h"
#include "protocol/session.h"
#include "protocol/target.h"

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

// The site's turbines, and with `anemometer` the anemometer too, as
// siteNodes (site/turbine_modules.h) finds them: a known site as the module
// cache holds it, else node discovery's answer with the turbine modules the
// cache knows and discovery missed.  False when discovery was needed and the
// local radio module did not take the first request.
bool discoverSite(Session& session, const Target& base, WatchedSite& out, bool anemometer);
