// The status command against the simulated site over a pseudo-terminal.
// Readings move with the simulated wind, so values are matched by shape.
#include <signal.h>

#include "end_to_end_support.h"

using EndToEndStatus = EndToEnd;

TEST_F(EndToEndStatus, SummaryLineAndExitReport) {
    RunResult r = run({"-l", "stat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fullMatch(r.out, std::string(kSummaryLine) + R"(\+zb=1,1;0,0,0;0,0\n)")) << r.out;
}

TEST_F(EndToEndStatus, EveryViewLetter) {
    struct Case {
        std::vector<std::string> words;
        std::string pattern;
    };
    const std::string hexLine = R"(( [0-9a-f]{2}){16}\n)";
    const std::string tableLine = R"([ \d]\d: +[-\w]+ +[-\d.e+]+  0x[0-9a-f]{4,8}\n)";
    const Case cases[] = {
        {{"stat", "q"}, kSummaryLine},
        {{"stat", "E"},
         R"(STAT: Turb 101; v4\.12 Running \[0100/0000\], \d+ rpm; Event ct \d+, last \d+, \d+ t\.\n)"
         R"(\tgrid L1 1[12]\d\.\d, L2 1[12]\d\.\d, 60\.0\d Hz \[0000\];\n)"},
        {{"stat", "g"},
         R"( ALT: \d+\.\d in, 380\.0 dc; LINE: 1[12]\d\.\d / 1[12]\d\.\d : 60\.0\d Hz; INV: 60\.0\d Hz\n)"},
        {{"stat", "a"},
         "Turbine #\t101 : \\( v 4\\.12, op 3\\.10 \\) \n\nOff: Description   Value   Hex\n(" +
             tableLine + "){35}"},
        {{"stat", "m"}, "\\+OK,650000,9c013601[0-9a-f]{148}\n"},
        {{"msta"}, "\\+OK,650000,9c013601[0-9a-f]{148}\n"},
        {{"stat", "t"}, R"(\+ok STAT \( 000101 \) : \.\.\. \[78\] \n)"},
        {{"stat", "v"}, R"( 412,  310, ( \d+, ){37}\n)"},
        {{"stat", "x"}, " 9c 01 36 01( [0-9a-f]{2}){12}\n(" + hexLine + "){3}( [0-9a-f]{2}){14}\n"},
        {{"dsta", "2", "1"},
         R"(DECI: \+STAT turb=101,vers=4\.12 whr=\d+,P_out=\d+,rpm=\d+,tsr=\d+\.\d\d,t_cpu1=\d+\.\d,\n)"},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.words);
        std::string name = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_TRUE(fullMatch(r.out, c.pattern)) << name << ":\n" << r.out;
    }
}

TEST_F(EndToEndStatus, InProcessSiteGivesTheSameStatus) {
    RunResult r = runTurbinectl({"-D", "sim", "-l", "stat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fullMatch(r.out, std::string(kSummaryLine) + R"(\+zb=1,1;0,0,0;0,0\n)")) << r.out;
}

TEST_F(EndToEndStatus, StatusCompletesWithRetriesUnderLoss) {
    // With 5 % of the radio frames lost, seed 3 loses one attempt (its report
    // counts two transmissions) and the status still arrives.
    RunResult r = runTurbinectl({"-D", "sim:loss=0.05,seed=3", "-l", "stat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fullMatch(r.out, std::string(kSummaryLine) + R"(\+zb=2,1;0,0,0;0,0\n)")) << r.out;

    SimServer lossy({"loss=0.05", "seed=3"});
    ASSERT_TRUE(lossy.ok());
    for (int i = 0; i < 3; ++i) {
        RunResult p = runTurbinectl({"-D", lossy.devicePath(), "stat"});
        EXPECT_TRUE(fullMatch(p.out, kSummaryLine)) << p.out;
    }
}

TEST_F(EndToEndStatus, ALateReplyIsTakenByALaterAttempt) {
    // Every reply is held back 1500 ms; with a 1000 ms time-out the reply to
    // the first attempt arrives during the second, and it carries the same
    // code, so the status is shown.
    RunResult r = runTurbinectl({"-D", "sim:late=1,late-ms=1500", "-d1000", "-l", "stat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fullMatch(r.out, std::string(kSummaryLine) + R"(\+zb=2,1;0,0,0;0,0\n)")) << r.out;
}

TEST_F(EndToEndStatus, Sigusr2TurnsTheFaultsOffForTheNextRun) {
    SimServer lossy({"loss=1"});
    ASSERT_TRUE(lossy.ok());
    EXPECT_EQ(runTurbinectl({"-D", lossy.devicePath(), "-d300", "stat"}).out, "");
    // kill() returns once the signal is pending, and the simulator acts on it
    // before it hands on any byte read afterwards: no wait is needed.
    ASSERT_EQ(kill(lossy.pid, SIGUSR2), 0);
    RunResult r = runTurbinectl({"-D", lossy.devicePath(), "-d300", "stat"});
    EXPECT_TRUE(fullMatch(r.out, kSummaryLine)) << r.out;
}

// Standard output keeps its own lines; the failure is one reason line and
// status 2.
TEST_F(EndToEndStatus, EveryFrameLostEndsWithTheProgramsOwnOutputAndAReason) {
    RunResult r = runTurbinectl({"-D", "sim:loss=1", "-d300", "-l", "stat"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "+zb=4,0;0,0,0;0,0\n");
    EXPECT_EQ(r.err,
              "turbinectl: no answer from the inverter at radio 00000000-00000000 to request "
              "0x0500 after 4 attempts\n");
}
