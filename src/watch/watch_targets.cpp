#include "watch/watch_targets.h"

#include "site/site_nodes.h"
#include "site/turbine_modules.h"

bool discoverSite(Session& session, const Target& base, WatchedSite& out, bool anemometer) {
    std::vector<SiteNode> nodes;
    if (!siteNodes(session, base, nodes, anemometer)) return false;
    for (const SiteNode& node : nodes) {
        if (node.name == kAnemometerNodeName) {
            out.hasAnemometer = true;
            out.anemometer = node.radio;
            break;
        }
    }
    // A turbine module the cache knows and this discovery missed is polled
    // too: its failed polls show, where leaving it out would hide it.  Of two
    // modules with one k the first is polled.
    for (const SiteTurbineModule& module : siteTurbineModules(nodes))
        if (out.turbines.empty() || out.turbines.back().number != module.number)
            out.turbines.push_back(WatchedTurbine{module.number, module.radio});
    return true;
}
