#include "protocol/radio_module_cache.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string radioModuleCachePath() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/turbinectl/radio-modules";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.cache/turbinectl/radio-modules";
    return "";
}

ModuleCache readModuleCache() {
    ModuleCache entries;
    const std::string path = radioModuleCachePath();
    if (path.empty()) return entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint32_t inverter = 0;
        std::string ieee, network, name;
        if (!(fields >> inverter >> ieee >> network >> name)) continue;
        CachedModule entry;
        if (!parseRadioAddress((ieee + "-" + network).c_str(), entry.radio)) continue;
        entry.name = name;
        entries[inverter] = entry;
    }
    return entries;
}

void writeModuleCache(const ModuleCache& entries) {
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
        out.flush();
        if (!out) {
            std::remove(draft.c_str());
            return;
        }
    }
    std::rename(draft.c_str(), path.c_str());
}
