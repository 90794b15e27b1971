#pragma once
#include <cstdint>

// splitmix64: the step of the seeded generators and the mixing function of
// the position-keyed noise.  Fixed here (not std::*_distribution) so that a
// seed gives the same site on every platform and library.
inline uint64_t simMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A reproducible stream of random decisions.  Each fault source draws from
// its own stream, so that e.g. the number of corrupted bytes does not shift
// which radio frames are lost.
class SimRandom {
  public:
    explicit SimRandom(uint64_t seed, uint64_t stream = 0)
        : state(simMix(seed) ^ simMix(stream + 1)) {}

    uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        return simMix(state);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // True with probability p (never for p <= 0, always for p >= 1).
    bool chance(double p) { return p > 0.0 && (p >= 1.0 || unit() < p); }
    // Uniform in [0, n); 0 when n is 0.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }

  private:
    uint64_t state;
};

// Noise in [-1, 1) that depends only on the seed and a position (a quantity
// number and a time), so a simulated value at a given moment is the same no
// matter how often or in which order it is asked for.
inline double simNoise(uint64_t seed, uint64_t what, int64_t when) {
    uint64_t h = simMix(seed ^ simMix(what * 0x100000001B3ull ^ static_cast<uint64_t>(when)));
    return static_cast<double>(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}
