// -z and ztar take a node's name as zls prints it: node discovery finds the
// module, and the requests go to the turbine behind it.
#include <gtest/gtest.h>

#include <fstream>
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
        {{"-D", "sim:turbines=3"}, "ztar TURBINE-2\nstat\n", 0, "STAT: Turb 102;", ""},
        {{"-D", "sim:turbines=3", "-z", "TURBINE-9", "stat"},
         "",
         1,
         "",
         "turbinectl: -z TURBINE-9: no radio module is named 'TURBINE-9' (node discovery found "
         "TURBINE-1, TURBINE-2, TURBINE-3, ANEMOMETER)\n"},
        {{"-D", "sim:turbines=2"},
         "ztar turbine-1\nstat\n",
         2,
         "STAT: Turb 101;",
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

// The turbine number also chooses the radio module that serves it: found by
// asking every turbine module once, remembered in the cache file, looked up
// again when the cache proves wrong; -z still wins.
TEST(TurbineModule, TheTurbineNumberChoosesItsRadioModule) {
    const std::string marker = writeTempFile("module-cache-marker", "");
    const std::string home = marker.substr(0, marker.rfind('/')) + "/module-cache";
    const std::vector<std::pair<std::string, std::string>> env = {{"XDG_CACHE_HOME", home}};
    const std::string cache = home + "/turbinectl/radio-modules";

    const RunResult set = runTurbinectl({"-D", "sim:turbines=3"}, "set turb 102\nstat\n", env);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("STAT: Turb 102;"), std::string::npos) << set.out;
    EXPECT_EQ(fileText(cache),
              "101 0013a200-40000101 1001 TURBINE-1\n102 0013a200-40000102 1002 TURBINE-2\n"
              "103 0013a200-40000103 1003 TURBINE-3\n");

    const RunResult option = runTurbinectl({"-D", "sim:turbines=3", "-t103", "stat"}, "", env);
    EXPECT_NE(option.out.find("STAT: Turb 103;"), std::string::npos) << option.out;

    // A cache that says 102 is behind TURBINE-1 proves wrong and is put right.
    std::ofstream(cache) << "102 0013a200-40000101 1001 TURBINE-1\n";
    const RunResult wrong = runTurbinectl({"-D", "sim:turbines=3", "-t102", "stat"}, "", env);
    EXPECT_NE(wrong.out.find("STAT: Turb 102;"), std::string::npos) << wrong.out;
    EXPECT_NE(fileText(cache).find("102 0013a200-40000102 1002 TURBINE-2\n"), std::string::npos)
        << fileText(cache);

    // -z wins over the turbine's own module, and what answers there must
    // still be the turbine named.
    const RunResult given =
        runTurbinectl({"-D", "sim:turbines=3", "-z", "TURBINE-1", "-t102", "stat"}, "", env);
    EXPECT_EQ(given.status, 2);
    EXPECT_EQ(given.out.find("STAT:"), std::string::npos) << given.out;
    EXPECT_NE(given.err.find("turbinectl: turbine 102 was asked, but turbine 101 at radio "
                             "0013a200-40000101 answered request 0x0500"),
              std::string::npos)
        << given.err;
    const RunResult own =
        runTurbinectl({"-D", "sim:turbines=3", "-z", "TURBINE-1", "-t101", "stat"}, "", env);
    EXPECT_NE(own.out.find("STAT: Turb 101;"), std::string::npos) << own.out;
}
