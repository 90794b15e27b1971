// each: one command line for every turbine node discovery finds, each block
// under its node's line, then the outcome of every turbine.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/json_schema_check.h"
#include "support/program_runner.h"

namespace {

TEST(EachCommand, RunsTheLineForEveryTurbineAndTablesTheOutcomes) {
    const RunResult r = runTurbinectl({"-D", "sim:turbines=3", "each", "stat"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::regex expected(
        "== TURBINE-1 \\(radio 0013a200-40000101\\)\nSTAT: Turb 101;[^\n]*\n"
        "== TURBINE-2 \\(radio 0013a200-40000102\\)\nSTAT: Turb 102;[^\n]*\n"
        "== TURBINE-3 \\(radio 0013a200-40000103\\)\nSTAT: Turb 103;[^\n]*\n"
        "== each stat: 3 turbines\n"
        "TURBINE-1    done\nTURBINE-2    done\nTURBINE-3    done\n");
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;

    // Afterwards the radio target is what it was: stat reads turbine 1 again.
    const RunResult after = runTurbinectl({"-D", "sim:turbines=3"}, "each stat\nstat\n");
    EXPECT_NE(after.out.find("done\nSTAT: Turb 101;"), std::string::npos) << after.out;
}

TEST(EachCommand, AnyFailedTurbineFailsTheCommand) {
    const RunResult r =
        runTurbinectl({"-r1", "-d100", "-D", "sim:turbines=2,silent=1", "each", "stat"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("== each stat: 2 turbines\nTURBINE-1    failed\nTURBINE-2    failed\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("radio 0013a200-40000102"), std::string::npos) << r.err;
}

TEST(EachCommand, JsonWritesTheCommandsObjectsThenAnOutcomeEach) {
    const RunResult r = runTurbinectl({"--json", "-D", "sim:turbines=2", "each", "stat"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = outputLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[1].rfind("{\"command\":\"stat\",\"turbine\":102,", 0), 0u) << lines[1];
    // The outcome names the module by node; its turbine is the inverter the
    // line asked, 0, whichever sits behind the module (stat above names it).
    EXPECT_EQ(lines[3].rfind("{\"command\":\"each\",\"turbine\":0,", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("\"node\":2,\"node_name\":\"TURBINE-2\",\"command_line\":\"stat\","
                            "\"outcome\":\"done\""),
              std::string::npos)
        << lines[3];
    EXPECT_EQ(linesFailingTheSchema(lines), 0);
}

TEST(EachCommand, RefusesWhatItCannotRun) {
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"-D", "sim", "each"}, "turbinectl: each needs a command line (each stat)\n"},
        {{"-D", "sim", "each", "nope"}, "turbinectl: each: unknown command 'nope' (try 'help')\n"},
        {{"-D", "sim", "each", "each", "stat"}, "turbinectl: each does not run each\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = runTurbinectl(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.reason);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
