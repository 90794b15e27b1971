#pragma once
#include <cstdint>
#include <string>

// A radio destination as sent in frames: 64-bit address and 16-bit network
// address, most significant byte first.  The first ten bytes go out as one field.
struct RadioAddress {
    uint8_t ieee[8] = {0};
    uint8_t network[2] = {0};
    uint16_t networkValue = 0;
};

// Parses radio address text (see docs/link.md): hex digit pairs,
// separators anywhere, a leading '^' or '+' for the 0013A200 upper half, a
// missing network address becomes FFFE.  False when no address results.
bool parseRadioAddress(const char* text, RadioAddress& out);

// The 64-bit address as two groups of eight hex digits, e.g. "0013a200-40000101".
std::string radioAddressText(const RadioAddress& address);
