// Settings that steer the exchanges, seen end to end.
#include <cstdlib>

#include "end_to_end_support.h"

using EndToEndSettings = EndToEnd;

TEST_F(EndToEndSettings, SetCommandsPrintTheirConfirmation) {
    RunResult r = run({}, "set retry 2\nset verbose\nset verbose off\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "+ retry to 2\n+ verbose 00000001\n");
}

TEST_F(EndToEndSettings, RetrySettingIsTheNumberOfAttempts) {
    // Every frame lost: each attempt is one transmission, so the report counts
    // exactly the attempts made.
    RunResult r = runTurbinectl({"-D", "sim:loss-up=1", "-d300", "-l"}, "set retry 2\ninv time\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "+ retry to 2\n+zb=2,0;0,0,0;0,0\n");
    EXPECT_EQ(r.err,
              "-FAIL: unable to read time\nturbinectl: no answer from the inverter at radio "
              "00000000-00000000 to request 0x0300 after 2 attempts\n");
}

TEST_F(EndToEndSettings, MalformedSiteOptionsFailTheConnect) {
    RunResult r = runTurbinectl({"-D", "sim:loss=often", "stat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "sim: option loss takes a probability from 0 to 1, not 'often'\nunable to establish "
              "comm.\n");
}

TEST(EndToEndGuards, TheSiteActsOnlyOnTheGuardWordsOfItsFirmware) {
    // A site whose firmware has another stall guard than the tool's ignores
    // the stall request; one with the same guard acts on it.
    setenv("TURBINECTL_STALL_GUARD", "4660", 1);
    SimServer other;
    unsetenv("TURBINECTL_STALL_GUARD");
    SimServer same;
    ASSERT_TRUE(other.ok() && same.ok());

    RunResult r = runTurbinectl({"-D", same.devicePath(), "inv", "stall", "0"});
    EXPECT_EQ(r.out, "+ set stall\n");
    r = runTurbinectl({"-D", other.devicePath(), "-r1", "-d300", "inv", "stall", "0"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "-FAIL: error setting stall\n\nturbinectl: no answer from the inverter at radio "
              "00000000-00000000 to request 0x4415 after 1 attempt\n");
    EXPECT_EQ(r.status, 2);
}
