#include "link/port_factory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/adapter_list.h"

namespace {

// Constant-initialised, so factories may register from any static constructor.
PortFactory* factoryHead = nullptr;

std::vector<std::string> entriesOf(const char* folder, bool& exists) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder);
    exists = dir != nullptr;
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// The ttyUSB or ttyACM devices of a folder, in the order of their numbers
// (ttyUSB2 before ttyUSB10).
std::vector<std::string> numberedDevices(const std::vector<std::string>& names,
                                         const char* prefix) {
    std::vector<std::pair<long, std::string>> found;
    size_t prefixLength = std::strlen(prefix);
    for (const std::string& name : names) {
        if (name.compare(0, prefixLength, prefix) != 0) continue;
        const char* digits = name.c_str() + prefixLength;
        if (*digits < '0' || *digits > '9') continue;
        char* end = nullptr;
        long number = std::strtol(digits, &end, 10);
        if (*end) continue;
        found.emplace_back(number, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& entry : found) out.push_back(entry.second);
    return out;
}

}  // namespace

PortFactory::PortFactory() {
    next = factoryHead;
    factoryHead = this;
}

PortFactory* findPortFactory(const char* device) {
    PortFactory* fallback = nullptr;
    for (PortFactory* factory = factoryHead; factory; factory = factory->next) {
        if (factory->isFallback()) {
            if (!fallback) fallback = factory;
        } else if (factory->accepts(device)) {
            return factory;
        }
    }
    return fallback;
}

std::vector<std::string> listAdapters(const char* byIdFolder, const char* deviceFolder) {
    bool exists = false;
    std::vector<std::string> names = entriesOf(byIdFolder, exists);
    std::vector<std::string> paths;
    if (exists) {
        // by-id names carry the adapter's maker and serial number, so this
        // order stays the same across replugging and reboots.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) paths.push_back(std::string(byIdFolder) + "/" + name);
        return paths;
    }
    names = entriesOf(deviceFolder, exists);
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const std::string& name : numberedDevices(names, prefix)) {
            paths.push_back(std::string(deviceFolder) + "/" + name);
        }
    }
    return paths;
}

bool adapterPath(int index, char* path, unsigned size) {
    if (index < 0 || !path || size == 0) return false;
    std::vector<std::string> paths = listAdapters("/dev/serial/by-id", "/dev");
    if (static_cast<size_t>(index) >= paths.size()) return false;
    const std::string& chosen = paths[static_cast<size_t>(index)];
    if (chosen.size() + 1 > size) return false;
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return true;
}

std::string byIdNameOf(const std::string& path, const char* byIdFolder) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return path;
    const std::string folder = std::string(byIdFolder) + "/";
    if (path.compare(0, folder.size(), folder) == 0) return path;
    bool exists = false;
    std::vector<std::string> names = entriesOf(byIdFolder, exists);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat entry {};
        const std::string candidate = folder + name;
        if (::stat(candidate.c_str(), &entry) == 0 && S_ISCHR(entry.st_mode) &&
            entry.st_rdev == device.st_rdev)
            return candidate;
    }
    return path;
}
