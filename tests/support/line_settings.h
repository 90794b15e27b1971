#pragma once
#include <termios.h>

#include <string>

// The settings of a serial line (or pseudo-terminal) as another program that
// opens it finds them; false when it cannot be opened or read.
bool lineSettings(const std::string& path, termios& settings);

// Whether two sets of line settings are the same: flags, speeds and control
// characters.
bool sameSettings(const termios& a, const termios& b);
