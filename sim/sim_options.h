#pragma once
#include <cstdint>
#include <map>
#include <string>

// Options of the simulated site, given as "key=value,key=value" (after
// "-D sim:" or as turbinectl-sim's argument).  Unknown keys are refused by the
// parser so that a typo does not silently run a different site.
struct SimOptions {
    std::map<std::string, std::string> values;

    // Parses the text; false (with a message) on a malformed item.
    bool parse(const std::string& text, std::string& error);
    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::string text(const std::string& key, const std::string& fallback) const;
    double number(const std::string& key, double fallback) const;
    int64_t integer(const std::string& key, int64_t fallback) const;
};
