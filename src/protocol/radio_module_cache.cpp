#include "protocol/radio_module_cache.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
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

namespace {

std::string siteModulesPath() {
    const std::string path = radioModuleCachePath();
    return path.empty() ? path : path.substr(0, path.rfind('/')) + "/site-modules";
}

std::string moduleLine(const CachedModule& entry) {
    char network[8];
    std::snprintf(network, sizeof network, "%04x", entry.radio.networkValue);
    return radioAddressText(entry.radio) + ' ' + network + ' ' + entry.name;
}

// The lines written to a draft beside `path` and renamed into place; a file
// that cannot be written costs only the next run's survey.
void replaceFile(const std::string& path, const std::vector<std::string>& lines) {
    if (path.empty()) return;
    const std::string folder = path.substr(0, path.rfind('/'));
    // The folder's parent (~/.cache) may be missing on a fresh account.
    ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    const std::string draft = path + ".draft";
    {
        std::ofstream out(draft, std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        out.flush();
        if (!out) {
            std::remove(draft.c_str());
            return;
        }
    }
    std::rename(draft.c_str(), path.c_str());
}

}  // namespace

void writeModuleCache(const ModuleCache& entries) {
    std::vector<std::string> lines;
    for (const auto& [inverter, entry] : entries)
        lines.push_back(std::to_string(inverter) + ' ' + moduleLine(entry));
    replaceFile(radioModuleCachePath(), lines);
}

std::optional<SiteModules> readSiteModules() {
    const std::string path = siteModulesPath();
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    SiteModules site;
    site.ageSeconds =
        static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(info.st_mtime);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string ieee, network, name;
        if (!(fields >> ieee >> network >> name)) continue;
        CachedModule entry;
        if (!parseRadioAddress((ieee + "-" + network).c_str(), entry.radio)) continue;
        entry.name = name;
        site.modules.push_back(entry);
    }
    return site;
}

void writeSiteModules(const std::vector<CachedModule>& modules) {
    std::vector<std::string> lines;
    for (const CachedModule& module : modules) lines.push_back(moduleLine(module));
    replaceFile(siteModulesPath(), lines);
}
