#include "support/stateful_sim_site.h"

#include <algorithm>
#include <cstdio>

#include "support/program_runner.h"

namespace {

// The options SIGUSR2 turns off for turbinectl-sim.
bool isFault(const std::string& option) {
    static const char* const kFaults[] = {
        "loss=", "loss-up=", "loss-down=", "corrupt=",        "duplicate=",
        "late=", "txfail=",  "txfail-at=", "status-reorder=", "status-dup="};
    return std::any_of(std::begin(kFaults), std::end(kFaults),
                       [&](const char* fault) { return option.rfind(fault, 0) == 0; });
}

}  // namespace

StatefulSimSite::StatefulSimSite(const std::vector<std::string>& siteOptions)
    : options(siteOptions), stateFile(writeTempFile("site.state", "")) {
    // A fresh site: no state until the first run leaves one.
    std::remove(stateFile.c_str());
    makeDevice();
}

void StatefulSimSite::faultsOff() {
    options.erase(std::remove_if(options.begin(), options.end(), isFault), options.end());
    makeDevice();
}

void StatefulSimSite::makeDevice() {
    device = "sim:";
    for (const std::string& option : options) device += option + ",";
    device += "state=" + stateFile;
}
