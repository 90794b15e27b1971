#pragma once
#include <cstdint>

// An inverter packet carries its address in three bytes: a larger turbine
// number would silently reach the turbine its low 24 bits name.
constexpr int64_t kLargestTurbineNumber = 0xFFFFFF;
