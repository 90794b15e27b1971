#pragma once
#include <memory>
#include <string>

#include "web/site_snapshot.h"
#include "web/site_web_server.h"
#include "web/web_settings.h"

// Starts the monitor's HTTP server (startSiteWebServer, web/site_web_server.h)
// from its module, libturbinectl-web.so, opened now: beside the program in a
// build folder, or in ../lib/turbinectl/ of an installed one.  The module
// brings cpp-httplib and the TLS and compression libraries behind it, which
// every other run is spared.  Null with the reason when the module cannot be
// opened or the server cannot start.
std::unique_ptr<SiteWebServer> loadSiteWebServer(const WebSettings& settings,
                                                 const SnapshotBoard& board,
                                                 std::string historyPath, std::string& reason);
