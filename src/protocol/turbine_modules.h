#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/radio_address.h"
#include "link/site_nodes.h"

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
// its module are one target.  A turbine found behind no module is not placed,
// and from then on every inverter request for it fails before anything is
// sent (targetTurbineRefusal): a request must never reach whichever inverter
// sits behind the module of an earlier target.  The run's own radio target
// (-z, ztar) always wins; turbine 0 names no turbine and chooses nothing.
// The program entry switches this on once the link is open (tests of single
// commands run without it).

void enableTurbineModuleChoice();
// -z or ztar: the radio target is the run's own from now on.
void noteRadioTargetGiven();
// Chooses the target turbine's module (see above).
void chooseTurbineModule();

// Why no inverter request may go out now: the target turbine is named but
// was not found on the site.  Empty when requests may go.
std::string targetTurbineRefusal();

// Node discovery's answer with the turbine modules the module cache knows
// and this discovery missed added at the end, so a command over the whole
// site names them (and fails for them) rather than leaving them out.
std::vector<SiteNode> withCachedTurbineModules(std::vector<SiteNode> discovered);

// A turbine's radio module on the site: TURBINE-k's name, k and its address.
struct SiteTurbineModule {
    std::string name;
    uint32_t number = 0;
    RadioAddress radio;
};
// The turbine modules of node discovery's answer and of the module cache
// (withCachedTurbineModules), by k; modules of one k stay in discovery's order.
std::vector<SiteTurbineModule> siteTurbineModules(const std::vector<SiteNode>& discovered);

// For one module of a command over the whole site: requests go to inverter 0
// behind `radio` (whichever inverter sits there answers) until the scope
// ends; then the run's own target, turbine and module together, is back.
class ModuleScope {
  public:
    explicit ModuleScope(const RadioAddress& radio);
    ~ModuleScope();
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

  private:
    uint32_t turbineBefore;
    RadioAddress radioBefore;
};
