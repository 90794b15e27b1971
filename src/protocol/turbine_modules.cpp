#include "protocol/turbine_modules.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/settings.h"
#include "link/link.h"
#include "link/radio_records.h"
#include "link/tx_frame.h"
#include "protocol/boot_query.h"
#include "protocol/radio_module_cache.h"
#include "protocol/request_catalogue.h"

namespace {

struct ChoiceState {
    bool enabled = false;
    bool radioTargetGiven = false;
    bool choosing = false;
    ModuleCache modules;  // found this run
    // The named turbine that was not found, and why; 0 when the target is placed.
    uint32_t unplaced = 0;
    std::string refusal;
};

ChoiceState& state() {
    static ChoiceState s;
    return s;
}

RequestRoute probeRoute(uint32_t turbine, uint32_t attempts) {
    RequestRoute route;
    route.turbine = turbine;
    route.policy = sessionRetryPolicy();
    route.policy.attempts = attempts;
    return route;
}

// The inverter behind the radio target, asked as inverter 0 (its application)
// and, when that stays silent, with the bootloader's status query, which
// leaves a running application where it is and is answered by a turbine in
// its bootloader with its own address.  0 when neither answers.
uint32_t inverterBehindTarget(uint32_t attempts) {
    const ExchangeResult application = pingInverter(probeRoute(0, attempts));
    if (application) return application.reply.address;
    if (interrupted()) return 0;
    const BootQueryAnswer bootloader =
        bootQuery(BootForm::Bootloader, firmwareConstants.bootEntryGuard, probeRoute(0, attempts));
    return bootloader.result ? bootloader.result.reply.address : 0;
}

// Whether `turbine` answers behind the current radio target: its application
// by its address, or its bootloader naming it as the sender.
bool answersHere(uint32_t turbine) {
    if (pingInverter(probeRoute(turbine, 1))) return true;
    if (interrupted()) return false;
    const BootQueryAnswer bootloader =
        bootQuery(BootForm::Bootloader, firmwareConstants.bootEntryGuard, probeRoute(0, 1));
    return bootloader.result && bootloader.result.reply.address == turbine;
}

struct Survey {
    bool discovered = false;          // node discovery answered
    ModuleCache found;                // by the inverter that answered
    std::vector<std::string> silent;  // turbine modules nobody answered behind
};

// Asks who is behind every turbine module: the map of the site.
Survey surveySite() {
    Survey survey;
    std::vector<SiteNode> nodes;
    if (!discoverSiteNodes(nodes)) return survey;
    survey.discovered = true;
    TxFrame& frame = targetFrame();
    for (const SiteNode& node : nodes) {
        if (interrupted()) break;
        if (nodeTurbineNumber(node.name.c_str()) == 0) continue;
        frame.destination = node.radio;
        const uint32_t inverter = inverterBehindTarget(2);
        if (inverter != 0) {
            survey.found[inverter] = CachedModule{node.radio, node.name};
        } else {
            survey.silent.push_back(node.name);
        }
    }
    return survey;
}

// "turbine 5 is not on this site (discovery found 101, 102; TURBINE-3 did not
// answer; choose a module with -z)"
std::string notFoundReason(uint32_t turbine, const Survey& survey) {
    std::string reason = "turbine " + std::to_string(turbine);
    if (interrupted()) return reason + " was not found: the search was interrupted";
    if (!survey.discovered)
        return reason +
               " was not found: node discovery got no answer from the local radio module; choose "
               "a module with -z";
    reason += " is not on this site (";
    if (survey.found.empty() && survey.silent.empty()) {
        reason += "node discovery found no turbine module";
    } else {
        std::string found;
        for (const auto& entry : survey.found)
            found += (found.empty() ? "" : ", ") + std::to_string(entry.first);
        reason += "discovery found " + (found.empty() ? std::string("no turbine") : found);
        std::string silent;
        for (const std::string& name : survey.silent) silent += (silent.empty() ? "" : ", ") + name;
        if (!silent.empty())
            reason += "; " + silent + (survey.silent.size() == 1 ? " does" : " do") + " not answer";
    }
    return reason + "; choose a module with -z)";
}

void place(ChoiceState& s, uint32_t turbine, const CachedModule& module) {
    s.modules[turbine] = module;
    s.unplaced = 0;
    s.refusal.clear();
    targetFrame().destination = module.radio;
    if (verbosity)
        std::fprintf(stderr, "turbinectl: turbine %u is behind %s (radio %s)\n",
                     static_cast<unsigned>(turbine), module.name.c_str(),
                     radioAddressText(module.radio).c_str());
}

void choose(uint32_t turbine) {
    ChoiceState& s = state();
    TxFrame& frame = targetFrame();
    const RadioAddress before = frame.destination;
    if (const auto known = s.modules.find(turbine); known != s.modules.end()) {
        place(s, turbine, known->second);
        return;
    }
    ModuleCache cached = readModuleCache();
    if (const auto entry = cached.find(turbine); entry != cached.end()) {
        frame.destination = entry->second.radio;
        if (answersHere(turbine)) {
            place(s, turbine, entry->second);
            return;
        }
    }
    // Not cached, or the cache proved wrong: ask the whole site.  A module now
    // found with another inverter loses its old entry.
    const Survey survey = surveySite();
    for (const auto& [inverter, module] : survey.found) {
        s.modules[inverter] = module;
        for (auto it = cached.begin(); it != cached.end();)
            it = radioAddressText(it->second.radio) == radioAddressText(module.radio)
                     ? cached.erase(it)
                     : std::next(it);
        cached[inverter] = module;
    }
    if (!survey.found.empty()) writeModuleCache(cached);
    frame.destination = before;
    if (const auto found = s.modules.find(turbine); found != s.modules.end()) {
        place(s, turbine, found->second);
        return;
    }
    s.unplaced = turbine;
    s.refusal = notFoundReason(turbine, survey);
}

}  // namespace

void enableTurbineModuleChoice() {
    state().enabled = true;
}

void noteRadioTargetGiven() {
    ChoiceState& s = state();
    s.radioTargetGiven = true;
    s.unplaced = 0;
    s.refusal.clear();
}

void chooseTurbineModule() {
    ChoiceState& s = state();
    if (!s.enabled || s.radioTargetGiven || s.choosing || !currentLink) return;
    s.unplaced = 0;
    s.refusal.clear();
    if (targetTurbine == 0) return;
    s.choosing = true;
    choose(targetTurbine);
    s.choosing = false;
}

std::string targetTurbineRefusal() {
    const ChoiceState& s = state();
    if (s.choosing || s.unplaced == 0 || s.unplaced != targetTurbine) return "";
    return s.refusal;
}

std::vector<SiteNode> withCachedTurbineModules(std::vector<SiteNode> discovered) {
    for (const auto& entry : readModuleCache()) {
        const CachedModule& module = entry.second;
        if (nodeTurbineNumber(module.name.c_str()) == 0) continue;
        const bool heard =
            std::any_of(discovered.begin(), discovered.end(), [&](const SiteNode& n) {
                return n.name == module.name ||
                       radioAddressText(n.radio) == radioAddressText(module.radio);
            });
        if (!heard) discovered.push_back(SiteNode{module.name, module.radio, 0});
    }
    return discovered;
}

std::vector<SiteTurbineModule> siteTurbineModules(const std::vector<SiteNode>& discovered) {
    std::vector<SiteTurbineModule> modules;
    for (const SiteNode& node : withCachedTurbineModules(discovered))
        if (const uint32_t k = nodeTurbineNumber(node.name.c_str()))
            modules.push_back(SiteTurbineModule{node.name, k, node.radio});
    std::stable_sort(
        modules.begin(), modules.end(),
        [](const SiteTurbineModule& a, const SiteTurbineModule& b) { return a.number < b.number; });
    return modules;
}

ModuleScope::ModuleScope(const RadioAddress& radio)
    : turbineBefore(targetTurbine), radioBefore(targetFrame().destination) {
    // Set directly: the module is given, so nothing is to be chosen.
    targetTurbine = 0;
    targetFrame().destination = radio;
}

ModuleScope::~ModuleScope() {
    targetTurbine = turbineBefore;
    targetFrame().destination = radioBefore;
}
