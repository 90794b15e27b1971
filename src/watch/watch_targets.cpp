#include "watch/watch_targets.h"

#include <algorithm>

#include "link/radio_records.h"
#include "link/site_nodes.h"
#include "protocol/turbine_modules.h"

bool discoverSite(WatchedSite& out) {
    std::vector<SiteNode> nodes;
    if (!discoverSiteNodes(nodes)) return false;
    // A turbine module the cache knows and this discovery missed is polled
    // too: its failed polls show, where leaving it out would hide it.
    for (const SiteNode& node : withCachedTurbineModules(nodes)) {
        if (node.name == kAnemometerNodeName) {
            if (!out.hasAnemometer) {
                out.hasAnemometer = true;
                out.anemometer = node.radio;
            }
            continue;
        }
        const uint32_t number = nodeTurbineNumber(node.name.c_str());
        if (number == 0) continue;
        const bool known =
            std::any_of(out.turbines.begin(), out.turbines.end(),
                        [number](const WatchedTurbine& t) { return t.number == number; });
        if (!known) out.turbines.push_back(WatchedTurbine{number, node.radio});
    }
    std::sort(out.turbines.begin(), out.turbines.end(),
              [](const WatchedTurbine& a, const WatchedTurbine& b) { return a.number < b.number; });
    return true;
}
