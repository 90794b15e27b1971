#pragma once

// Character classes of command lines.  Compared explicitly rather than through
// <cctype>, so a byte above 0x7F (a negative char) is simply "not one of
// them" instead of undefined behaviour.

// The blanks that separate argument words: space, tab, line feed, carriage return.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The standard library's white-space set, which ends a command word in a line.
constexpr bool isWhiteSpace(char c) {
    return isBlank(c) || c == '\v' || c == '\f';
}

constexpr bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
