#include "history/history_path.h"

std::string productionHistoryPath(const char* stateDirectory, const char* xdgStateHome,
                                  const char* home) {
    if (stateDirectory && stateDirectory[0] == '/') {
        const std::string list = stateDirectory;
        return list.substr(0, list.find(':')) + "/history.sqlite";
    }
    if (xdgStateHome && xdgStateHome[0] == '/')
        return std::string(xdgStateHome) + "/turbinectl/history.sqlite";
    if (home && home[0]) return std::string(home) + "/.local/state/turbinectl/history.sqlite";
    return {};
}
