#include "protocol/turbine_modules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "core/interrupt.h"
#include "core/settings.h"
#include "link/link.h"
#include "link/radio_records.h"
#include "link/site_nodes.h"
#include "link/tx_frame.h"
#include "protocol/request_catalogue.h"

namespace {

struct ModuleEntry {
    RadioAddress radio;
    std::string name;
};

struct ChoiceState {
    bool enabled = false;
    bool radioTargetGiven = false;
    bool choosing = false;
    std::map<uint32_t, ModuleEntry> modules;  // learnt this run
};

ChoiceState& state() {
    static ChoiceState s;
    return s;
}

// One line a module: inverter, 64-bit address, network address, name.
std::map<uint32_t, ModuleEntry> readCache() {
    std::map<uint32_t, ModuleEntry> entries;
    const std::string path = radioModuleCachePath();
    if (path.empty()) return entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint32_t inverter = 0;
        std::string ieee, network, name;
        if (!(fields >> inverter >> ieee >> network >> name)) continue;
        ModuleEntry entry;
        if (!parseRadioAddress((ieee + "-" + network).c_str(), entry.radio)) continue;
        entry.name = name;
        entries[inverter] = entry;
    }
    return entries;
}

void writeCache(const std::map<uint32_t, ModuleEntry>& entries) {
    const std::string path = radioModuleCachePath();
    if (path.empty()) return;
    const std::string folder = path.substr(0, path.rfind('/'));
    // The folder's parent (~/.cache) may be missing on a fresh account.
    ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    const std::string draft = path + ".draft";
    {
        std::ofstream out(draft, std::ios::trunc);
        for (const auto& [inverter, entry] : entries) {
            char network[8];
            std::snprintf(network, sizeof network, "%04x", entry.radio.networkValue);
            out << inverter << ' ' << radioAddressText(entry.radio) << ' ' << network << ' '
                << entry.name << '\n';
        }
        if (!out) return;
    }
    std::rename(draft.c_str(), path.c_str());
}

// Whether `turbine` answers behind the current radio target: one attempt.
bool answersHere(uint32_t turbine) {
    RequestRoute route;
    route.turbine = turbine;
    route.policy = sessionRetryPolicy();
    route.policy.attempts = 1;
    return static_cast<bool>(pingInverter(route));
}

// Asks inverter 0 behind every turbine module who it is; the map of the site.
std::map<uint32_t, ModuleEntry> surveySite() {
    std::map<uint32_t, ModuleEntry> found;
    std::vector<SiteNode> nodes;
    if (!discoverSiteNodes(nodes)) return found;
    TxFrame& frame = targetFrame();
    for (const SiteNode& node : nodes) {
        if (interrupted()) break;
        if (nodeTurbineNumber(node.name.c_str()) == 0) continue;
        frame.destination = node.radio;
        RequestRoute route;
        route.turbine = 0;
        route.policy = sessionRetryPolicy();
        route.policy.attempts = 2;
        const ExchangeResult answer = pingInverter(route);
        if (answer) found[answer.reply.address] = ModuleEntry{node.radio, node.name};
    }
    return found;
}

void choose(uint32_t turbine) {
    ChoiceState& s = state();
    TxFrame& frame = targetFrame();
    const RadioAddress before = frame.destination;
    auto known = s.modules.find(turbine);
    if (known == s.modules.end()) {
        const std::map<uint32_t, ModuleEntry> cached = readCache();
        const auto entry = cached.find(turbine);
        if (entry != cached.end()) {
            frame.destination = entry->second.radio;
            if (answersHere(turbine)) {
                s.modules[turbine] = entry->second;
                return;
            }
        }
        // Not cached, or the cache proved wrong: ask the whole site.  A module
        // now found with another inverter loses its old entry.
        std::map<uint32_t, ModuleEntry> merged = cached;
        for (const auto& [inverter, module] : surveySite()) {
            s.modules[inverter] = module;
            for (auto it = merged.begin(); it != merged.end();)
                it = radioAddressText(it->second.radio) == radioAddressText(module.radio)
                         ? merged.erase(it)
                         : std::next(it);
            merged[inverter] = module;
        }
        writeCache(merged);
        known = s.modules.find(turbine);
    }
    if (known == s.modules.end()) {
        frame.destination = before;
        if (verbosity)
            std::fprintf(stderr,
                         "turbinectl: turbine %u answered behind none of the turbine modules node "
                         "discovery found; the radio target stays radio %s\n",
                         static_cast<unsigned>(turbine), radioAddressText(before).c_str());
        return;
    }
    frame.destination = known->second.radio;
    if (verbosity)
        std::printf(" - turbine %u is behind %s (radio %s)\n", static_cast<unsigned>(turbine),
                    known->second.name.c_str(), radioAddressText(known->second.radio).c_str());
}

}  // namespace

void enableTurbineModuleChoice() {
    state().enabled = true;
}

void noteRadioTargetGiven() {
    state().radioTargetGiven = true;
}

void chooseTurbineModule() {
    ChoiceState& s = state();
    if (!s.enabled || s.radioTargetGiven || s.choosing || !currentLink) return;
    if (targetTurbine == 0) return;
    s.choosing = true;
    choose(targetTurbine);
    s.choosing = false;
}

std::string radioModuleCachePath() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/turbinectl/radio-modules";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.cache/turbinectl/radio-modules";
    return "";
}
