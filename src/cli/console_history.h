#pragma once
#include <string>
#include <string_view>

// Where the console keeps the lines typed at a terminal between runs:
// $XDG_STATE_HOME/turbinectl/history, or ~/.local/state/turbinectl/history
// when XDG_STATE_HOME is unset or not an absolute path.  Empty when neither
// gives a place (no HOME either).
std::string consoleHistoryPath(const char* xdgStateHome, const char* home);

// Creates the folders above the history file (owner-only, as other programs'
// state is); false with reason naming the folder when one cannot be made.
bool makeHistoryFolder(const std::string& historyPath, std::string& reason);

// Whether a typed line goes into the history: not a blank line, and not a
// line that sets a radio module's encryption or network key (AT KY, NK),
// which must never be stored in the clear.
bool keepInHistory(std::string_view line);
