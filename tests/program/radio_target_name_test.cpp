// -z and ztar take a node's name as zls prints it: node discovery finds the
// module, and the requests go to the turbine behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

TEST(RadioTargetName, AModuleIsReachedByItsNodeName) {
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;  // a part of standard output
        std::string err;  // standard error, whole
    } cases[] = {
        {{"-D", "sim:turbines=3", "-z", "TURBINE-3", "stat"}, "", 0, "STAT: Turb 103;", ""},
        {{"-D", "sim:turbines=3"}, "ztar TURBINE-2\nstat\n", 0, "% STAT: Turb 102;", ""},
        {{"-D", "sim:turbines=3", "-z", "TURBINE-9", "stat"}, "", 1, "",
         "turbinectl: -z TURBINE-9: no radio module is named 'TURBINE-9' (node discovery found "
         "TURBINE-1, TURBINE-2, TURBINE-3, ANEMOMETER)\n"},
        {{"-D", "sim:turbines=2"}, "ztar turbine-1\nstat\n", 2, "% STAT: Turb 101;",
         "turbinectl: ztar turbine-1: no radio module is named 'turbine-1' (node discovery found "
         "TURBINE-1, TURBINE-2, ANEMOMETER)\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = runTurbinectl(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.input << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
