#pragma once
#include <string_view>
#include <vector>

// The words of a typed line, split at blanks and other white space; views
// into the line.
std::vector<std::string_view> lineWords(std::string_view line);
