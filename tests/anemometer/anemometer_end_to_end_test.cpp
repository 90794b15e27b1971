// The anem command against the simulated anemometer: through the real serial
// code on turbinectl-sim's pseudo-terminal for the counts and values, in
// process on virtual time for the rest, where waiting out a silent
// anemometer costs nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

const char* const kAnemometer = "0013a20040a0e001-2001";

TEST(AnemometerEndToEnd, CountsAndValuesInBothFormsWithInterfaceOption) {
    SimServer sim({"seed=5"});
    ASSERT_TRUE(sim.ok());
    const std::string dev = sim.devicePath();

    RunResult counts = runTurbinectl({"-D", dev, "-ia", "-z", kAnemometer, "anem", "count"});
    EXPECT_EQ(counts.status, 0);
    EXPECT_TRUE(std::regex_match(
        counts.out, std::regex("anemo count: sample \\d+, time \\d+s\n  \\[( *\\d+,)*\\]\n")))
        << counts.out;

    RunResult machine = runTurbinectl({"-D", dev, "-ia", "-z", kAnemometer, "anem", "cnt", "M"});
    EXPECT_TRUE(
        std::regex_match(machine.out, std::regex("\\+OK,data=n\\d+\\+t\\d+\\+v([0-9a-f]{4})*\n")))
        << machine.out;

    RunResult values = runTurbinectl({"-D", dev, "-ia", "-z", kAnemometer, "anem", "vals", "m"});
    EXPECT_TRUE(
        std::regex_match(values.out, std::regex("\\+OK,data==n\\d+\\+t\\d+\\+vw([0-9a-f]{8})*\n")))
        << values.out;

    RunResult readable = runTurbinectl({"-D", dev, "-ia", "-z", kAnemometer, "anem", "v", "x"});
    EXPECT_TRUE(std::regex_match(
        readable.out,
        std::regex(
            "anemo count: sample \\d+, time \\d+s\n  \\[( *\\d+ \\[[0-9a-f]{2}\\], \\d+;)*\\]\n")))
        << readable.out;
}

TEST(AnemometerEndToEnd, TextMessageAndInterfaceSelectedAtTheConsole) {
    StatefulSimSite sim({"seed=6"});
    ASSERT_TRUE(sim.ok());
    // "anem values" is a text message (not the values query); the answer line
    // is printed after "+ ".
    RunResult r = runTurbinectl({"-D", sim.devicePath(), "-z", kAnemometer},
                                "intf a\nanem values\nanem cnt m\nend\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\\+ interface changed to a\n")));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)\\+ [^\n]+\n"))) << r.out;
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("\\+OK,data=n\\d+\\+t\\d+\\+v([0-9a-f]{4})*\n")))
        << r.out;
}

TEST(AnemometerEndToEnd, WithInterfaceSStillSelectedTheTextDecoderStaysEmpty) {
    StatefulSimSite sim({"seed=7"});
    ASSERT_TRUE(sim.ok());
    // The answer arrives but goes to the packet interface, which waits in vain
    // for an inverter frame end: the exchange runs out and nothing is printed.
    RunResult r = runTurbinectl({"-D", sim.devicePath(), "-z", kAnemometer, "anem", "count"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The reason names the interface that was in force and the one needed.
    EXPECT_NE(r.err.find("; interface s is selected, this exchange needs interface a (intf a)\n"),
              std::string::npos)
        << r.err;
}

TEST(AnemometerEndToEnd, NoAnswerPrintsNothing) {
    // With every frame lost the single 1200 ms cycle ends without a line.
    StatefulSimSite sim({"loss=1"});
    ASSERT_TRUE(sim.ok());
    RunResult r =
        runTurbinectl({"-D", sim.devicePath(), "-ia", "-z", kAnemometer, "anem", "count"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("turbinectl: no answer from radio ")) << r.err;
    // Counts are only read, so they are asked as often as the retries allow.
    EXPECT_NE(r.err.find(" to the message after 4 attempts\n"), std::string::npos) << r.err;
}

// On the in-process site every form is exact but for the anemometer's clock.
TEST(AnemometerEndToEnd, EachFormExactlyOnTheInProcessSite) {
    const std::string samples =
        "   89,   83,  155,  105,  156,  159,   88,  114,   89,  120,  136,   87,  156,  156,  "
        "105,  135,  112,  121,  123,  138,  152,  114,  125,  117,   80,  111,   86,  109,   "
        "83,  100,  112,  143,  130,  153,  149,  140,   82,  154,   90,  137,";
    const struct {
        const char* words;
        std::string out;  // a regular expression only where the clock is
    } cases[] = {
        {"anem hello", "\\+ ok hello\n"},
        {"anem values", "\\+ ok values\n"},
        {"anem count", "anemo count: sample 1000, time \\d+s\n  \\[" + samples + "\\]\n"},
        {"anem cnt M",
         "\\+OK,data=n1000\\+t\\d+\\+v590053009b0069009c009f005800720059007800880057009c009c00"
         "69008700700079007b008a00980072007d00750050006f0056006d005300640070008f008200990095008c"
         "0052009a005a008900\n"},
        {"anem v",
         "anemo count: sample 1000, time \\d+s\n  \\[  279 \\[a0\\], 7;  531 \\[a1\\], 8;  648 "
         "\\[a2\\], 9;  529 \\[a3\\], 7;  354 \\[a4\\], 8;  768 \\[a5\\], 9;\\]\n"},
        {"anem vals m",
         "\\+OK,data==n1000\\+t\\d+\\+vw1701a0071302a1088802a2091102a3076201a4080003a509\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-D", "sim:seed=5", "-ia", "-z", kAnemometer};
        for (size_t at = 0, end; at < std::strlen(c.words); at = end + 1) {
            end = std::string(c.words).find(' ', at);
            if (end == std::string::npos) end = std::strlen(c.words);
            args.push_back(std::string(c.words).substr(at, end - at));
        }
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 0) << c.words;
        EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << c.words << "\n" << r.out;
        EXPECT_EQ(r.err, "") << c.words;
    }
}

}  // namespace
