#include "web/web_server_loader.h"

#include <unistd.h>

#include <climits>

#include "core/shared_library.h"

namespace {

constexpr const char* kModule = "libturbinectl-web.so";
constexpr const char* kEntry = "turbinectl_start_site_web_server";

using StartServer = SiteWebServer* (*)(const WebSettings*, const SnapshotBoard*, const std::string*,
                                       std::string*);

// The folder of the running program.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/'));
}

}  // namespace

std::unique_ptr<SiteWebServer> loadSiteWebServer(const WebSettings& settings,
                                                 const SnapshotBoard& board,
                                                 std::string historyPath, std::string& reason) {
    const std::string folder = programFolder();
    SharedLibrary module;
    for (const std::string& path :
         {folder + "/" + kModule, folder + "/../lib/turbinectl/" + kModule}) {
        if (::access(path.c_str(), R_OK) != 0) continue;
        module = openSharedLibrary(path.c_str());
        if (module.handle) break;
    }
    if (!module.handle) {
        reason = module.reason.empty() ? std::string("the HTTP server's module ") + kModule +
                                             " is not installed beside " + folder
                                       : module.reason;
        return nullptr;
    }
    const auto start =
        reinterpret_cast<StartServer>(findLibrarySymbol(module, kModule, kEntry, reason));
    if (!start) return nullptr;
    return std::unique_ptr<SiteWebServer>(start(&settings, &board, &historyPath, &reason));
}
