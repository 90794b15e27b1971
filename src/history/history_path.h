#pragma once
#include <string>

// Where the site's production history lives when --history does not say:
// the service's state directory ($STATE_DIRECTORY, which systemd sets for
// StateDirectory=; the first of a colon-separated list), else
// $XDG_STATE_HOME/turbinectl/history.sqlite when that is an absolute path,
// else ~/.local/state/turbinectl/history.sqlite.  Empty when none gives a
// place (no HOME either).  The variables are passed in, so the choice is a
// plain function of them.
std::string productionHistoryPath(const char* stateDirectory, const char* xdgStateHome,
                                  const char* home);

// The word that names another file.
inline constexpr char kHistoryFileWord[] = "--history";
