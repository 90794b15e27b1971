#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/radio_address.h"
#include "protocol/session.h"
#include "protocol/target.h"
#include "site/site_nodes.h"

// Which radio module serves which turbine.  The turbine number (-t, turb,
// set turb) is its inverter's address; node discovery names modules
// TURBINE-k but says nothing of the inverter behind them, so each turbine
// module is asked once who is behind it (inverter 0, which the inverter
// behind it answers; a module whose inverter is silent is asked with the
// bootloader's status query, which a turbine in its bootloader answers with
// its own address) and the answers' senders make the map.  The map is kept
// for the run and in the module cache between runs (radio_module_cache.h); a
// cached entry is used only once its turbine answers there.
//
// Whenever the target turbine changes its module is chosen: the turbine and
// its module are one target.  A turbine found behind no module is not placed:
// its target carries the refusal, and every inverter request to it fails
// before anything is sent, since a request must never reach whichever
// inverter sits behind the module of an earlier target.  The run's own radio
// module (-z, ztar: session.radioTargetGiven) always wins; turbine 0 names no
// turbine and chooses nothing.  The program entry switches the choice on
// once the link is open (session.choosesTurbineModules; tests of single
// commands run without it).

// The target for `turbine`: `current` with that turbine and, when the session
// chooses modules, the turbine's module (or the refusal when it is on none).
Target targetForTurbine(Session& session, const Target& current, uint32_t turbine);

// Takes `turbine` as the context's target turbine (0 to kLargestTurbineNumber)
// with its module; otherwise says so on standard error and leaves the target
// as it is.
bool setTargetTurbine(CommandContext& context, int64_t turbine);

// Node discovery's answer with the turbine modules the module cache knows
// and this discovery missed added at the end, so a command over the whole
// site names them (and fails for them) rather than leaving them out.
std::vector<SiteNode> withCachedTurbineModules(std::vector<SiteNode> discovered);

// The turbine modules of the module cache, as a command over the whole site
// expects to hear them (site_nodes.h); none when the run asked for full
// discovery (--discover).
std::vector<RadioAddress> expectedTurbineModules(const Session& session);

// The site's nodes for a command over the whole site (each, link all, watch).
// A known site stands as it is, without node discovery: the last discovery
// of such a command was at most session.knownSiteSeconds ago, and behind
// every turbine module it heard the turbine the module cache holds there
// answers (one request each; a turbine in its bootloader answers the
// bootloader's status query).  Otherwise node discovery runs, ending early
// once the cache's modules have answered (site_nodes.h), and what it heard is
// kept for the next command: the modules, and who is behind those the cache
// holds no turbine for (behind every module when the cache proved wrong).
// `anemometer`: the command needs the anemometer too, which is not kept, so
// the site is always discovered in full.  False when discovery was needed
// and the local radio module did not take it.
bool siteNodes(Session& session, const Target& base, std::vector<SiteNode>& out,
               bool anemometer = false);

// A turbine's radio module on the site: TURBINE-k's name, k and its address.
struct SiteTurbineModule {
    std::string name;
    uint32_t number = 0;
    RadioAddress radio;
};
// The turbine modules of node discovery's answer and of the module cache
// (withCachedTurbineModules), by k; modules of one k stay in discovery's order.
std::vector<SiteTurbineModule> siteTurbineModules(const std::vector<SiteNode>& discovered);
