#pragma once
#include <string>
#include <vector>

// "F,G,H" (the --fields of plot and history) into its names, each once in the
// order first given; false when a name is empty (",," or a comma at an end).
bool splitFieldList(const std::string& text, std::vector<std::string>& fields);
