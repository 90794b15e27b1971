#include "sim/sim_turbine_model.h"

#include <gtest/gtest.h>

#include <cstdint>

// Over an hour every turbine goes through a calm: it waits for wind for a
// while and produces again afterwards, and its readings stay physical.
TEST(SimTurbineModel, AnHourHoldsACalmAndProductionOnEitherSide) {
    const SimTurbineControls free;
    for (uint64_t seed : {1u, 2u, 3u, 101u}) {
        SCOPED_TRACE(seed);
        const SimTurbineModel model(seed);
        int64_t firstWait = -1, lastWait = -1;
        double lowest = 1e9, highest = 0;
        for (int64_t second = 0; second < 3600; ++second) {
            const SimTurbineSample s = model.sample(second, free);
            lowest = std::min(lowest, s.wind);
            highest = std::max(highest, s.wind);
            ASSERT_LE(s.power, SimTurbineModel::kRatedPower);
            ASSERT_GE(s.power, 0);
            EXPECT_EQ(s.producing, !s.waitingForWind);
            if (s.waitingForWind) {
                if (firstWait < 0) firstWait = second;
                lastWait = second;
            }
        }
        EXPECT_GE(lowest, 0);
        EXPECT_GT(highest, 8);
        // The first minutes are the steady breeze; the calm comes later and passes.
        EXPECT_GT(firstWait, 300);
        EXPECT_LT(lastWait, 3600 - 60);
    }
}
