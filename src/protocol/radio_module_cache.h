#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/radio_address.h"

// The radio module found serving a turbine: what node discovery called it
// and where it is.
struct CachedModule {
    RadioAddress radio;
    std::string name;  // TURBINE-k
};

// The modules of the turbines between runs, by inverter address: one line a
// module (inverter, 64-bit address, network address, name), so a later run
// reaches a turbine without asking the whole site first.
using ModuleCache = std::map<uint32_t, CachedModule>;

// $XDG_CACHE_HOME/turbinectl/radio-modules, else ~/.cache/turbinectl/...;
// empty when neither variable is set.
std::string radioModuleCachePath();

// The cache file's entries; lines that do not read as an entry are skipped
// (the file is only a shortcut: every entry is confirmed before it is used).
ModuleCache readModuleCache();

// Writes the entries whole to a draft beside the file and renames it into
// place; a file that cannot be written costs only the next run's survey.
void writeModuleCache(const ModuleCache& entries);

// The turbine modules the last node discovery of a command over the whole
// site heard, beside the cache (site-modules: one line a module, 64-bit
// address, network address, name), and how long ago that discovery was.
struct SiteModules {
    std::vector<CachedModule> modules;
    int64_t ageSeconds = 0;  // by the file's time against the host's clock
};
// Nothing when there is no such file.
std::optional<SiteModules> readSiteModules();
void writeSiteModules(const std::vector<CachedModule>& modules);
