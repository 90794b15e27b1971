// A setpoint file that is not exactly a table file is refused by every
// command that takes one before anything is sent, naming the file, the line
// and why; a backup taken through a piped console is such a file no more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

using namespace std::string_literals;

// The element writes the simulated inverter has taken (setpoint_end_to_end_test.cpp).
long writesTaken(const SimServer& sim);

TEST(SetpointFileRefusal, EveryCommandRefusesTheWholeFileBeforeSendingAnything) {
    SimServer sim;
    ASSERT_TRUE(sim.ok());
    const RunResult before = runTurbinectl({"-D", sim.devicePath(), "sp", "print", "all"});
    ASSERT_EQ(before.status, 0) << before.err;
    const struct {
        const char* name;
        std::string text;
        std::string why;
    } files[] = {
        {"prompt.csv", "% O,12,1,2,3,4,5,6,7,8,9,10,11,12,\nI,1,5,\n",
         "line 1: text other than a table line or a comment: it starts with '%' (a table line "
         "starts with its letter, O I T G C F P S or X; a comment with ';')"},
        {"cut.csv", "O,1,5,\nG,20,2400,2112\n",
         "line 2: table G count 20 but the line holds 2 values"},
        {"nul.csv",
         "O,2,5,6\nG,1,24\0"
         "00\n"s,
         "line 2: holds a NUL byte"},
        {"cr.csv", "O,1,5\rG,1,2400\r",
         "line 1: holds a carriage return that ends no line (CR-only line ends; CR LF and LF are "
         "read)"},
        {"long.csv", "; " + std::string(1030, '-') + "O,2,7,7,\n",
         "line 1: is 1040 characters long; a line holds at most 1023"},
    };
    const long writes = writesTaken(sim);
    for (const auto& f : files) {
        const std::string path = writeTempFile(f.name, f.text);
        for (const std::vector<std::string>& words : {std::vector<std::string>{"sp", "read", path},
                                                      {"sp", "apply", path},
                                                      {"sp", "diff", path},
                                                      {"sp", "config", path, "12"}}) {
            std::vector<std::string> args = {"-D", sim.devicePath(), "-l"};
            args.insert(args.end(), words.begin(), words.end());
            const RunResult r = runTurbinectl(args);
            EXPECT_EQ(r.status, 2) << words[1] << " " << f.name;
            EXPECT_EQ(r.out, "+zb=0,0;0,0,0;0,0\n") << words[1] << " " << f.name;  // nothing sent
            EXPECT_EQ(r.err, "turbinectl: setpoint file " + path +
                                 " refused, nothing written: " + f.why + "\n")
                << words[1];
        }
    }
    EXPECT_EQ(writesTaken(sim), writes);
    EXPECT_EQ(runTurbinectl({"-D", sim.devicePath(), "sp", "print", "all"}).out, before.out);
}

// Commands piped to the console get no prompt in front of their answers, so
// the backup holds table lines only and restores whole.
TEST(SetpointFileRefusal, ABackupTakenThroughAPipedConsoleRestoresWhole) {
    StatefulSimSite sim;
    const RunResult backup = runTurbinectl({"-D", sim.devicePath()}, "sp print all\n");
    ASSERT_EQ(backup.status, 0) << backup.err;
    ASSERT_EQ(backup.out.substr(0, 2), "O,") << backup.out;
    EXPECT_EQ(backup.out.find('%'), std::string::npos) << backup.out;
    const std::string file = writeTempFile("piped.csv", backup.out);

    const RunResult changed = runTurbinectl({"-D", sim.devicePath(), "sp", "setv", "O", "0", "77"});
    ASSERT_EQ(changed.status, 0) << changed.err;
    const RunResult diff = runTurbinectl({"-D", sim.devicePath(), "sp", "diff", file});
    EXPECT_EQ(diff.out, "O[0]: 77 -> 1\n") << diff.err;

    const RunResult load = runTurbinectl({"-D", sim.devicePath(), "sp", "read", file});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.err, "");
    EXPECT_NE(load.out.find("O: ............\n"), std::string::npos) << load.out;
    EXPECT_EQ(load.out.substr(load.out.size() - 19), "+ setpoints loaded\n");
    const RunResult after = runTurbinectl({"-D", sim.devicePath(), "sp", "diff", file});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, "");
}
