#pragma once
#include <string>

// printf into a string: a command's text is built whole, then written once,
// so the same lines can go to standard output or be left out under --json.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void appendText(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
