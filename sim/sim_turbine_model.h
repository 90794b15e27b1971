#pragma once
#include <cstdint>

// What the operator has set on a turbine through its inverter.
struct SimTurbineControls {
    bool enabled = true;
    int16_t lock = 0;         // nonzero: rotor locked
    bool stalled = false;     // stall brake applied
    uint16_t powerLimit = 0;  // set value 1 (W); 0 = no limit
    uint16_t rpmLimit = 0;    // set value 2 (rpm); 0 = no limit
    uint16_t thirdValue = 0;  // set value 3, stored and reported only
};

// The machine's state in one second.
struct SimTurbineSample {
    double wind = 0;  // m/s
    double rpm = 0;
    double tsr = 0;        // tip-speed ratio
    double power = 0;      // W into the grid
    double requested = 0;  // W the controller asks for
    double lineVolts[2] = {0, 0};
    double lineHz = 60;
    double inputVolts = 0;  // rectified alternator voltage
    double dcVolts = 0;
    double ambientC = 20;
    double cpuC[2] = {30, 30};
    bool producing = false;
    bool waitingForWind = false;
};

// A small wind turbine on a split-phase grid, driven by a seeded wind that
// is a smooth function of time: the same seed and second always give the
// same sample.  Energy is the sum of the per-second power from the start.
class SimTurbineModel {
  public:
    explicit SimTurbineModel(uint64_t seed);

    SimTurbineSample sample(int64_t second, const SimTurbineControls& controls) const;
    // Energy in Wh produced up to the given second, integrated second by
    // second with the controls as they are now (controls act from the moment
    // they are set, because each call only adds the seconds not yet counted).
    uint32_t energyWh(int64_t second, const SimTurbineControls& controls);

    static constexpr double kRotorRadius = 1.85;  // m
    static constexpr double kRatedPower = 2400;   // W
    static constexpr double kCutInWind = 3.0;     // m/s

  private:
    double windAt(int64_t second) const;
    uint64_t seed;
    double phase;
    double lullPeriod;  // s
    int64_t countedSeconds = 0;
    double joules = 0;
    uint32_t baseWh;
};
