// An acknowledged element write is no proof that the inverter stored it: sp
// read and sp config read back every table they wrote and fail, naming the
// turbine and the elements, when the turbine holds something else.
#include <gtest/gtest.h>

#include <string>

#include "support/program_runner.h"

TEST(SetpointReadBack, AWriteAcknowledgedButNotStoredFailsTheLoad) {
    SimServer sim({"spwrite-lost=2"});
    ASSERT_TRUE(sim.ok());
    const std::string file = writeTempFile("g.csv", "G,3,2500,2200,2700,\nO,1,4\n");
    const RunResult load = runTurbinectl({"-D", sim.devicePath(), "sp", "read", file});
    EXPECT_EQ(load.status, 2);
    EXPECT_EQ(load.out, "G: ...\nO: .\n");
    EXPECT_EQ(load.err, "turbinectl: setpoint file " + file +
                            " not loaded: turbine 101 does not hold what was written, read back: "
                            "G[1] wanted 2200, read 2112\n");

    // Written again (the simulator loses only the second write of its run),
    // the same file loads and reads back whole.
    const RunResult again = runTurbinectl({"-D", sim.devicePath(), "sp", "read", file});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "G: ...\nO: .\n+ setpoints loaded\n");
}

TEST(SetpointReadBack, TheConfigurationStopsAtTheLoadingStep) {
    SimServer sim({"spwrite-lost=1"});
    ASSERT_TRUE(sim.ok());
    const std::string file = writeTempFile("turbine.csv", "O,2,3,4\n");
    const RunResult r = runTurbinectl({"-D", sim.devicePath(), "sp", "config", file, "42"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "O: ..\n");
    EXPECT_EQ(r.err, "turbinectl: configuration to id 42 with " + file +
                         " stopped: loading the tables failed: turbine 42 does not hold what was "
                         "written, read back: O[0] wanted 3, read 1\n");
}
