#include "site/turbine_modules.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/turbine_address.h"
#include "link/radio_records.h"
#include "protocol/boot_query.h"
#include "protocol/radio_module_cache.h"
#include "protocol/request_catalogue.h"

namespace {

// A probe of who answers behind a module: the base target's policy with its
// own attempt count.
Target probeTarget(const Target& base, uint32_t turbine, uint32_t attempts) {
    Target probe = base.withTurbine(turbine);
    probe.refusal.clear();
    probe.policy.attempts = attempts;
    return probe;
}

// The inverter behind `module`, asked as inverter 0 (its application) and,
// when that stays silent, with the bootloader's status query, which leaves a
// running application where it is and is answered by a turbine in its
// bootloader with its own address.  0 when neither answers.
uint32_t inverterBehind(Session& session, const Target& module, uint32_t attempts) {
    const ExchangeResult application = pingInverter(session, probeTarget(module, 0, attempts));
    if (application) return application.reply.address;
    if (interrupted()) return 0;
    const BootQueryAnswer bootloader =
        bootQuery(session, probeTarget(module, 0, attempts), BootForm::Bootloader,
                  session.constants.bootEntryGuard);
    return bootloader.result ? bootloader.result.reply.address : 0;
}

// Whether `turbine` answers behind the module of `module`: its application
// by its address, or its bootloader naming it as the sender.
bool answersHere(Session& session, const Target& module, uint32_t turbine) {
    if (pingInverter(session, probeTarget(module, turbine, 1))) return true;
    if (interrupted()) return false;
    const BootQueryAnswer bootloader = bootQuery(
        session, probeTarget(module, 0, 1), BootForm::Bootloader, session.constants.bootEntryGuard);
    return bootloader.result && bootloader.result.reply.address == turbine;
}

struct Survey {
    bool discovered = false;          // node discovery answered
    ModuleCache found;                // by the inverter that answered
    std::vector<std::string> silent;  // turbine modules nobody answered behind
};

// Asks who is behind every turbine module: the map of the site.
Survey surveySite(Session& session, const Target& base) {
    Survey survey;
    std::vector<SiteNode> nodes;
    if (!discoverSiteNodes(session.link, nodes)) return survey;
    survey.discovered = true;
    for (const SiteNode& node : nodes) {
        if (interrupted()) break;
        if (nodeTurbineNumber(node.name.c_str()) == 0) continue;
        const uint32_t inverter = inverterBehind(session, base.behindModule(node.radio), 2);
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

Target placed(Session& session, Target target, uint32_t turbine, const CachedModule& module) {
    session.modulesFound[turbine] = module;
    target.turbine = turbine;
    target.radio = module.radio;
    target.refusal.clear();
    if (session.verbosity())
        std::fprintf(stderr, "turbinectl: turbine %u is behind %s (radio %s)\n",
                     static_cast<unsigned>(turbine), module.name.c_str(),
                     radioAddressText(module.radio).c_str());
    return target;
}

Target choose(Session& session, const Target& current, uint32_t turbine) {
    if (const auto known = session.modulesFound.find(turbine); known != session.modulesFound.end())
        return placed(session, current, turbine, known->second);
    ModuleCache cached = readModuleCache();
    if (const auto entry = cached.find(turbine); entry != cached.end()) {
        if (answersHere(session, current.behindModule(entry->second.radio), turbine))
            return placed(session, current, turbine, entry->second);
    }
    // Not cached, or the cache proved wrong: ask the whole site.  A module now
    // found with another inverter loses its old entry.
    const Survey survey = surveySite(session, current);
    for (const auto& [inverter, module] : survey.found) {
        session.modulesFound[inverter] = module;
        for (auto it = cached.begin(); it != cached.end();)
            it = radioAddressText(it->second.radio) == radioAddressText(module.radio)
                     ? cached.erase(it)
                     : std::next(it);
        cached[inverter] = module;
    }
    if (!survey.found.empty()) writeModuleCache(cached);
    if (const auto found = session.modulesFound.find(turbine); found != session.modulesFound.end())
        return placed(session, current, turbine, found->second);
    // The module stays the earlier target's; the refusal keeps every request
    // from reaching the inverter there.
    Target unplaced = current.withTurbine(turbine);
    unplaced.refusal = notFoundReason(turbine, survey);
    return unplaced;
}

bool sameRadio(const RadioAddress& a, const RadioAddress& b) {
    return radioAddressText(a) == radioAddressText(b);
}

// The site as the last discovery heard it, when that was recent enough and
// every turbine module of it answers with the turbine the cache holds behind
// it.  `failed` is set when a module did not: the cache is then wrong about
// it, or the turbine is away.
bool knownSite(Session& session, const Target& base, std::vector<SiteNode>& out, bool& failed) {
    failed = false;
    if (session.fullDiscovery || session.knownSiteSeconds <= 0) return false;
    const std::optional<SiteModules> site = readSiteModules();
    if (!site || site->modules.empty() || site->ageSeconds < 0 ||
        site->ageSeconds > session.knownSiteSeconds)
        return false;
    const ModuleCache cached = readModuleCache();
    std::vector<std::pair<uint32_t, CachedModule>> confirmed;
    for (const CachedModule& module : site->modules) {
        if (interrupted()) return false;
        const auto entry = std::find_if(cached.begin(), cached.end(), [&](const auto& e) {
            return sameRadio(e.second.radio, module.radio);
        });
        // A module whose turbine never answered: the site must be asked.
        if (entry == cached.end()) return false;
        if (!answersHere(session, base.behindModule(module.radio), entry->first)) {
            if (session.verbosity())
                std::fprintf(stderr,
                             "turbinectl: turbine %u did not answer behind %s (radio %s) as the "
                             "module cache says; discovering the site\n",
                             static_cast<unsigned>(entry->first), module.name.c_str(),
                             radioAddressText(module.radio).c_str());
            failed = true;
            return false;
        }
        confirmed.emplace_back(entry->first, module);
    }
    for (const auto& [inverter, module] : confirmed) session.modulesFound[inverter] = module;
    if (session.verbosity())
        std::fprintf(stderr,
                     "turbinectl: the %zu turbine modules of the last discovery answered; node "
                     "discovery skipped\n",
                     site->modules.size());
    for (const CachedModule& module : site->modules)
        out.push_back(SiteNode{module.name, module.radio, 0});
    return true;
}

// Keeps what discovery heard for the next command over the site: the turbine
// modules, and who is behind each module the cache holds no turbine for (or,
// after the cache proved wrong, behind every one).  A module whose inverter
// stays silent is in the site's list but not in the cache, so the next
// command asks the site again.
void keepSite(Session& session, const Target& base, const std::vector<SiteNode>& discovered,
              bool askEveryModule) {
    std::vector<CachedModule> site;
    ModuleCache cached = readModuleCache();
    bool changed = false;
    for (const SiteNode& node : discovered) {
        if (nodeTurbineNumber(node.name.c_str()) == 0) continue;
        site.push_back(CachedModule{node.radio, node.name});
        if (interrupted()) continue;
        const bool known = std::any_of(cached.begin(), cached.end(), [&](const auto& entry) {
            return sameRadio(entry.second.radio, node.radio);
        });
        if (known && !askEveryModule) continue;
        const uint32_t inverter = inverterBehind(session, base.behindModule(node.radio), 1);
        if (inverter == 0) continue;
        // The module's old entry and the turbine's old module give way.
        for (auto it = cached.begin(); it != cached.end();)
            it = sameRadio(it->second.radio, node.radio) ? cached.erase(it) : std::next(it);
        const CachedModule module{node.radio, node.name};
        cached[inverter] = module;
        session.modulesFound[inverter] = module;
        changed = true;
    }
    if (changed) writeModuleCache(cached);
    writeSiteModules(site);
}

}  // namespace

bool siteNodes(Session& session, const Target& base, std::vector<SiteNode>& out, bool anemometer) {
    bool cacheFailed = false;
    if (!anemometer && knownSite(session, base, out, cacheFailed)) return true;
    const size_t before = out.size();
    const std::vector<RadioAddress> expected =
        anemometer ? std::vector<RadioAddress>{} : expectedTurbineModules(session);
    if (!discoverSiteNodes(session.link, out, expected)) return false;
    if (session.knownSiteSeconds > 0)
        keepSite(session, base, {out.begin() + static_cast<std::ptrdiff_t>(before), out.end()},
                 cacheFailed);
    return true;
}

Target targetForTurbine(Session& session, const Target& current, uint32_t turbine) {
    Target target = current.withTurbine(turbine);
    target.refusal.clear();
    if (!session.choosesTurbineModules || session.radioTargetGiven || !session.link.connected() ||
        turbine == 0)
        return target;
    return choose(session, current, turbine);
}

bool setTargetTurbine(CommandContext& context, int64_t turbine) {
    if (turbine < 0 || turbine > kLargestTurbineNumber) {
        std::fprintf(stderr,
                     "turbinectl: turbine %lld refused: turbine numbers go from 0 to %lld; the "
                     "target stays %u\n",
                     static_cast<long long>(turbine), static_cast<long long>(kLargestTurbineNumber),
                     context.target.turbine);
        return false;
    }
    context.target =
        targetForTurbine(context.session, context.target, static_cast<uint32_t>(turbine));
    return true;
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

std::vector<RadioAddress> expectedTurbineModules(const Session& session) {
    std::vector<RadioAddress> radios;
    if (session.fullDiscovery) return radios;
    for (const auto& entry : readModuleCache())
        if (nodeTurbineNumber(entry.second.name.c_str()) != 0) radios.push_back(entry.second.radio);
    return radios;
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
