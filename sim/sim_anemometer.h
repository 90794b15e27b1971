#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/sim_instant.h"

// The anemometer on the radio network.  Each radio packet it receives is one
// text message: "C" asks for the counts record, "r" for the values record,
// anything else is acknowledged with a text line.
//
// A record answer is a line beginning with a capital letter, then the block:
//   "COUNTS" | CR | n | n block bytes | XOR of the block bytes
// A plain answer is a text line that does not begin with a capital letter,
// ended by CR LF.
class SimAnemometer {
  public:
    explicit SimAnemometer(uint64_t seed);

    std::vector<uint8_t> receive(const uint8_t* data, size_t count, const SimInstant& now);

    // Counts record: sample count (2) | samples (2 each) | days (2) | ticks (2)
    std::vector<uint8_t> countsBlock(const SimInstant& now) const;
    // Values record: sample count (2) | days (2) | ticks (2) | items of
    // value (2), byte A (channel), byte B (quality)
    std::vector<uint8_t> valuesBlock(const SimInstant& now) const;

    // Forty samples make the counts answer longer than one radio packet.
    static constexpr int kSamples = 40;
    static constexpr int kChannels = 6;

  private:
    uint64_t seed;
};

// "Title" CR, the length byte, the block, the XOR check byte.
std::vector<uint8_t> simTextBlock(const char* title, const std::vector<uint8_t>& block);
