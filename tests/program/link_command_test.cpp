// link: probes of the radio target or of every turbine module, a verdict each.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/json_schema_check.h"
#include "support/program_runner.h"

namespace {

const std::string kGood =
    ": 5 of 5 probes answered, 0 undelivered, 0 radio retries, round trip \\d+/\\d+/\\d+ ms "
    "\\(min/median/max\\), signal -40 dBm: good\n";

TEST(LinkCommand, ProbesEveryTurbineModuleAndGivesAVerdict) {
    const RunResult all = runTurbinectl({"-D", "sim:turbines=2", "link", "all"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(
        std::regex_match(all.out, std::regex("TURBINE-1 \\(radio 0013a200-40000101\\)" + kGood +
                                             "TURBINE-2 \\(radio 0013a200-40000102\\)" + kGood)))
        << all.out;

    const RunResult target = runTurbinectl({"-D", "sim", "-z", "^40000101-1001", "link"});
    ASSERT_EQ(target.status, 0) << target.err;
    EXPECT_TRUE(std::regex_match(target.out, std::regex("radio 0013a200-40000101" + kGood)))
        << target.out;
}

// The module answers its DB, the inverter behind it nothing: the verdict
// tells the two apart, and the command fails naming the modules.
TEST(LinkCommand, ASilentInverterBehindAnAnsweringModuleIsToldApart) {
    const RunResult r = runTurbinectl({"-d100", "-D", "sim:turbines=2,silent=1", "link", "all"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("TURBINE-2 (radio 0013a200-40000102): 0 of 5 probes answered, 0 "
                         "undelivered, 0 radio retries, signal -40 dBm: the module answers, its "
                         "inverter does not\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("turbinectl: link all: no answer through TURBINE-1, TURBINE-2\n"),
              std::string::npos)
        << r.err;
}

// The radio's transmit statuses tell a module it cannot reach; loss makes
// the verdict worse than a clean link's.
TEST(LinkCommand, DeliveryFailuresAndLossShowInTheVerdict) {
    const RunResult cut = runTurbinectl({"-d200", "-D", "sim:txfail=1", "link"});
    EXPECT_EQ(cut.status, 2);
    EXPECT_TRUE(std::regex_match(
        cut.out, std::regex("radio 00000000-00000000: 0 of 5 probes answered, 5 undelivered, "
                            "\\d+ radio retries, [^\n]*: not delivered\n")))
        << cut.out;
    EXPECT_EQ(cut.err, "turbinectl: link: radio 00000000-00000000: not delivered\n");

    const RunResult lossy = runTurbinectl({"-d300", "-D", "sim:loss=0.2,seed=1", "link"});
    const RunResult clean = runTurbinectl({"-d300", "-D", "sim:seed=1", "link"});
    EXPECT_NE(clean.out.find(": good\n"), std::string::npos) << clean.out;
    EXPECT_TRUE(lossy.out.find(": poor\n") != std::string::npos ||
                lossy.out.find(": fair\n") != std::string::npos)
        << lossy.out;
}

TEST(LinkCommand, JsonAndWrongWords) {
    const RunResult json = runTurbinectl({"--json", "-D", "sim:turbines=2", "link", "all"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> lines = outputLines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    // turbine is the inverter that answered the probes, node the module's k.
    EXPECT_EQ(lines[1].rfind("{\"command\":\"link\",\"turbine\":102,", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("\"node\":2,\"node_name\":\"TURBINE-2\""), std::string::npos)
        << lines[1];
    EXPECT_EQ(linesFailingTheSchema(lines), 0);

    // On the wall clock a round trip has fractions of a millisecond; the
    // object says the whole milliseconds the text line prints.
    const RunResult timed = runTurbinectl({"--json", "-D", "sim:virtual-time=0", "link"});
    ASSERT_EQ(timed.status, 0) << timed.err;
    EXPECT_TRUE(
        std::regex_search(timed.out, std::regex("\"round_trip_min_ms\":\\d+,\"round_trip_median_"
                                                "ms\":\\d+,\"round_trip_max_ms\":\\d+,")))
        << timed.out;

    const RunResult wrong = runTurbinectl({"-D", "sim", "link", "some"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "turbinectl: link takes nothing or all, not 'some'\n");
}

}  // namespace
