#include "sim/sim_anemometer.h"

#include <string>

#include "sim/sim_random.h"

namespace {

void appendWord(std::vector<uint8_t>& out, uint32_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
}

// The anemometer's clock: days since 1970 and two-second ticks in the day.
void appendTime(std::vector<uint8_t>& out, int64_t hostSeconds) {
    appendWord(out, static_cast<uint32_t>(hostSeconds / 86400));
    appendWord(out, static_cast<uint32_t>((hostSeconds % 86400) / 2));
}

// Samples are taken every two seconds from the start of the site.
uint32_t sampleCount(const SimInstant& now) {
    return static_cast<uint32_t>((1000 + now.elapsedMs / 2000) & 0xFFFF);
}

}  // namespace

std::vector<uint8_t> simTextBlock(const char* title, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out(title, title + std::char_traits<char>::length(title));
    out.push_back('\r');
    out.push_back(static_cast<uint8_t>(block.size()));
    uint8_t check = 0;
    for (uint8_t b : block) {
        out.push_back(b);
        check ^= b;
    }
    out.push_back(check);
    return out;
}

SimAnemometer::SimAnemometer(uint64_t seedValue) : seed(seedValue) {}

std::vector<uint8_t> SimAnemometer::countsBlock(const SimInstant& now) const {
    std::vector<uint8_t> block;
    uint32_t samples = sampleCount(now);
    appendWord(block, samples);
    for (int i = 0; i < kSamples; ++i) {
        double counts = 120 + 40 * simNoise(seed, 200, static_cast<int64_t>(samples) - i);
        appendWord(block, static_cast<uint32_t>(counts));
    }
    appendTime(block, now.hostSeconds);
    return block;
}

std::vector<uint8_t> SimAnemometer::valuesBlock(const SimInstant& now) const {
    std::vector<uint8_t> block;
    uint32_t samples = sampleCount(now);
    appendWord(block, samples);
    appendTime(block, now.hostSeconds);
    for (int c = 0; c < kChannels; ++c) {
        double value = 500 + 300 * simNoise(seed, 300 + c, samples);
        appendWord(block, static_cast<uint32_t>(value));
        block.push_back(static_cast<uint8_t>(0xA0 + c));
        block.push_back(static_cast<uint8_t>(7 + c % 3));
    }
    return block;
}

std::vector<uint8_t> SimAnemometer::receive(const uint8_t* data, size_t count,
                                            const SimInstant& now) {
    std::string message(reinterpret_cast<const char*>(data), count);
    if (message == "C") return simTextBlock("COUNTS", countsBlock(now));
    if (message == "r") return simTextBlock("VALUES", valuesBlock(now));
    std::string line = "ok " + message + "\r\n";
    return std::vector<uint8_t>(line.begin(), line.end());
}
