#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/firmware_constants.h"

// Options of the simulated site, given as "key=value,key=value" (after
// "-D sim:" or as turbinectl-sim's argument).  Unknown keys are refused by the
// parser so that a typo does not silently run a different site.
struct SimOptions {
    std::map<std::string, std::string> values;
    // The firmware's secrets the simulated inverters and bootloaders check:
    // the placeholders, or the environment's once the site's maker loads them.
    FirmwareConstants constants = defaultFirmwareConstants();

    // Parses the text; false (with a message) on a malformed item.
    bool parse(const std::string& text, std::string& error);
    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::string text(const std::string& key, const std::string& fallback) const;
    double number(const std::string& key, double fallback) const;
    int64_t integer(const std::string& key, int64_t fallback) const;
};
