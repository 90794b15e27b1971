#include "sim/sim_turbine_model.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_random.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kGust = 1, kLine1 = 2, kLine2 = 3, kHz = 4, kTsr = 5, kLull = 12;
// The calm spells: every 20 to 30 minutes (its own length per turbine) the
// wind falls by up to this much and rises again, so a watch over an hour
// sees turbines wait for wind and start again.
constexpr double kLullDepth = 3.8;                                     // m/s
constexpr double kShortestLullPeriod = 1200, kLullPeriodSpread = 600;  // s
}  // namespace

SimTurbineModel::SimTurbineModel(uint64_t seedValue)
    : seed(seedValue),
      phase((simNoise(seedValue, 10, 0) + 1.0) * kPi),
      lullPeriod(kShortestLullPeriod +
                 kLullPeriodSpread * (simNoise(seedValue, kLull, 0) + 1.0) / 2),
      baseWh(150000 + static_cast<uint32_t>((simNoise(seedValue, 11, 0) + 1.0) * 50000)) {}

double SimTurbineModel::windAt(int64_t second) const {
    double t = static_cast<double>(second);
    // The calm grows from nothing (flat at the start, so the first minutes
    // of a run are the steady breeze) to kLullDepth and back.
    const double calm = (1.0 - std::cos(2 * kPi * t / lullPeriod)) / 2;
    // A slow swell, a faster gust pattern and per-second turbulence.
    return 6.5 + 1.5 * std::sin(2 * kPi * t / 97.0 + phase) +
           0.8 * std::sin(2 * kPi * t / 23.0 + 2 * phase) + 0.3 * simNoise(seed, kGust, second) -
           kLullDepth * calm * calm;
}

SimTurbineSample SimTurbineModel::sample(int64_t second, const SimTurbineControls& controls) const {
    SimTurbineSample s;
    s.wind = windAt(second);
    s.lineVolts[0] = 120.5 + 0.4 * simNoise(seed, kLine1, second);
    s.lineVolts[1] = 120.3 + 0.4 * simNoise(seed, kLine2, second);
    s.lineHz = 60.0 + 0.02 * simNoise(seed, kHz, second);
    s.ambientC = 21.5 + 2.0 * std::sin(2 * kPi * static_cast<double>(second) / 3600.0 + phase);
    s.dcVolts = 380.0;

    bool free = controls.enabled && controls.lock == 0 && !controls.stalled;
    s.waitingForWind = free && s.wind < kCutInWind;
    s.producing = free && !s.waitingForWind;
    if (s.producing) {
        s.tsr = 7.0 + 0.3 * simNoise(seed, kTsr, second);
        s.rpm = s.tsr * s.wind * 60.0 / (2 * kPi * kRotorRadius);
        // Swept area 10.75 m^2, air 1.225 kg/m^3, overall efficiency 0.33.
        s.power = std::min(kRatedPower, 0.5 * 1.225 * kPi * kRotorRadius * kRotorRadius * 0.33 *
                                            std::pow(s.wind, 3));
        if (controls.rpmLimit > 0 && s.rpm > controls.rpmLimit) {
            s.power *= std::pow(controls.rpmLimit / s.rpm, 3);
            s.rpm = controls.rpmLimit;
            s.tsr = s.rpm * 2 * kPi * kRotorRadius / (60.0 * s.wind);
        }
        s.requested = s.power * 1.04;
        if (controls.powerLimit > 0) {
            s.requested = controls.powerLimit;
            s.power = std::min(s.power, static_cast<double>(controls.powerLimit));
        }
        s.inputVolts = s.rpm * 0.85;
    } else if (controls.enabled && controls.lock == 0 && !controls.stalled) {
        s.rpm = s.wind * 4.0;  // idling in light wind
    }
    s.cpuC[0] = 34.0 + s.power / 80.0 + (s.ambientC - 20.0) / 2;
    s.cpuC[1] = s.cpuC[0] - 6.0;
    return s;
}

uint32_t SimTurbineModel::energyWh(int64_t second, const SimTurbineControls& controls) {
    for (; countedSeconds < second; ++countedSeconds)
        joules += sample(countedSeconds, controls).power;
    return baseWh + static_cast<uint32_t>(joules / 3600.0);
}
