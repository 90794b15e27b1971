// The runner the end-to-end tests stand on.
#include "support/program_runner.h"

#include <gtest/gtest.h>

TEST(ProgramRunner, PassesInputAndCollectsBothOutputsAndTheExitCode) {
    std::string script = writeTempFile("retry.txt", "set retry 3\n");
    ASSERT_FALSE(script.empty());
    // The script's output must come before that of the second input line, which shows that the
    // file command finishes first.
    RunResult r = runTurbinectl({"-D", "sim"}, "file " + script + "\nzb at MY\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "+ retry to 3\nMY/+OK= 3001\n");

    r = runTurbinectl({"-D", "sim:turbines=x", "stat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("unable to establish comm."), std::string::npos);

    // Extra environment reaches the program.
    r = runTurbinectl({"-D", "sim", "stat"}, "", {{"TURBINECTL_STALL_GUARD", "xyz"}});
    EXPECT_EQ(r.status, 1);
    // The message can name the variable only if it reached the child process.
    EXPECT_NE(r.err.find("TURBINECTL_STALL_GUARD"), std::string::npos);
}

TEST(ProgramRunner, KillsAProgramThatOutlivesItsTimeOut) {
    RunResult r = runTurbinectl({"-D", "sim:virtual-time=0", "wait", "30"}, "", {}, 300);
    EXPECT_EQ(r.status, -1);
}

TEST(ProgramRunner, SimServerGivesADevicePathAndRefusesBadOptions) {
    SimServer good({"seed=2"});
    EXPECT_TRUE(good.ok());
    // rfind from position 0 tests for a prefix: it yields 0 only when the path starts with it.
    EXPECT_EQ(good.devicePath().rfind("/dev/pts/", 0), 0u);
    SimServer bad({"nonsense=1"});
    EXPECT_FALSE(bad.ok());
}
