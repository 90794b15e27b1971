#pragma once

#include <cstdint>
#include <vector>

// The settings command (set, sleep, wait, file, read, clr) registers itself;
// nothing calls it by name.
