#pragma once
#include <string>
#include <string_view>
#include <vector>

// One CSV line as RFC 4180 writes it: fields separated by commas, a field
// holding a comma, a double quote, CR or LF enclosed in double quotes with
// each double quote doubled, and the line ended by CRLF.
std::string csvField(std::string_view text);
void appendCsvField(std::string& out, std::string_view text);
std::string csvLine(const std::vector<std::string>& fields);
