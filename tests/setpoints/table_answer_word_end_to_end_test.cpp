// The first word t of a table-read answer is the inverter's own data, shown
// as received: an inverter that answers table 3 with t 2 is read, backed up,
// compared and written like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

// Each call is a separate turbinectl process, so what one command changes can reach the next only
// through the simulator, or through a file passed by path.
RunResult run(const SimServer& sim, const std::vector<std::string>& words) {
    std::vector<std::string> args = {"-D", sim.devicePath()};
    args.insert(args.end(), words.begin(), words.end());
    return runTurbinectl(args);
}

}  // namespace

// The plain inverter serves only as the reference: both simulators start with equal table
// contents, so output that differs would come from t.
TEST(TableAnswerWord, TablesWhoseAnswersCarryAnotherTAreReadBackedUpDiffedAndApplied) {
    SimServer plain({"table-t=0"});
    SimServer other({"table-t=2"});
    ASSERT_TRUE(plain.ok() && other.ok());
    const RunResult expected = run(plain, {"sp", "print", "all"});
    ASSERT_EQ(expected.status, 0) << expected.err;

    const RunResult shown = run(other, {"sp", "show", "G"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // 35 characters cover the header line and the space that opens the first row, leaving the
    // element values out of the comparison.
    EXPECT_EQ(shown.out.substr(0, 35), "TABLE: 0003 Grid: ( t 2, len 20 )\n ") << shown.out;

    const RunResult backup = run(other, {"sp", "print", "all"});
    EXPECT_EQ(backup.status, 0) << backup.err;
    // Equality here also shows that t is not part of the backup text.
    EXPECT_EQ(backup.out, expected.out);
    const std::string file = writeTempFile("backup.csv", backup.out);
    const RunResult same = run(other, {"sp", "diff", file});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");

    ASSERT_EQ(run(other, {"sp", "setv", "G", "1", "2000"}).status, 0);
    const RunResult diff = run(other, {"sp", "diff", file});
    // The left value is the inverter's current one and the right value is the file's.
    EXPECT_EQ(diff.out, "G[1]: 2000 -> 2112\n") << diff.err;
    const RunResult apply = run(other, {"sp", "apply", file});
    EXPECT_EQ(apply.status, 0) << apply.err;
    // Only the element that differs is written, hence 1 although the file holds all tables.
    EXPECT_EQ(apply.out, "+ applied " + file + ": 1 elements written, read back and verified\n");
    EXPECT_EQ(run(other, {"sp", "print", "all"}).out, expected.out);
    EXPECT_EQ(run(other, {"sp", "calc"}).out, run(plain, {"sp", "calc"}).out);
}
