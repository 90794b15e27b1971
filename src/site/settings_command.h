#pragma once

#include <cstdint>
#include <vector>

// The settings command (set, sleep, wait, file, read, clr) registers itself;
// nothing calls it by name.

// The sub-words "set" takes, each packed as commandWord packs it (the help
// reference is tested against them).
std::vector<uint32_t> settingsSubWords();
