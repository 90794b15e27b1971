// Radio commands of turbinectl against the simulated network over a
// pseudo-terminal: the local module, node discovery, the radio target and
// remote AT commands.
#include "end_to_end_support.h"

using EndToEndRadio = EndToEnd;

TEST_F(EndToEndRadio, LocalAtCommands) {
    struct Case {
        std::vector<std::string> words;
        const char* out;
    };
    const Case cases[] = {
        {{"zb", "at", "NI"}, "NI/+OK= \"WORKSTATION\" \n"},
        {{"zb", "atq", "SH"}, "SH/+OK= 0013a200\n"},
        {{"zbat", "SL"}, "SL/+OK= 40000001\n"},
        {{"zb", "at", "MY"}, "MY/+OK= 3001\n"},
        {{"zb", "at", "QQ"}, "QQ/InvCmd=\n"},
        {{"zb", "at", "PL", "9"}, "PL/InvArg=\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.words);
        EXPECT_EQ(r.status, 0) << c.words[0];
        EXPECT_EQ(r.out, c.out) << c.words[0] << " " << c.words[1];
    }
}

TEST_F(EndToEndRadio, NodeListShowsEveryNode) {
    RunResult r = run({"zls"});
    EXPECT_EQ(r.out,
              "# 0013a200-40000101 (1001) 'TURBINE-1' 0xa70001\n"
              "# 0013a200-40a0e001 (2001) 'ANEMOMETER' 0xa70002\n"
              "+ found 2\n"
              ";other 0\n\n\n");
}

TEST_F(EndToEndRadio, RemoteAtGoesToTheTargetSetWithZtar) {
    RunResult r =
        run({}, "zat NI\nztar 0013a20040000101-1001\nzat NI\nzat MY\nztar ^40A0E001\nzat NI\n");
    // The first remote command had no target: the run says so and ends with 2.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "turbinectl: no radio target is set for a remote AT command (-z or ztar)\n");
    EXPECT_EQ(r.out,
              "- remote target unset\n"
              "+ target 1001\n"
              "NI/+OK= \"TURBINE-1\" \n"
              "MY/+OK= 1001\n"
              "+ target fffe\n"
              "NI/+OK= \"ANEMOMETER\" \n");
}

TEST_F(EndToEndRadio, AnemometerReadThroughTheTextInterface) {
    RunResult r = run({"-z", "0013a20040a0e001-2001", "-ia", "-l", "anem", "count", "m"});
    EXPECT_EQ(r.status, 0);
    // 40 samples of 2 bytes: the block crossed two radio packets.
    EXPECT_TRUE(fullMatch(r.out, R"(\+OK,data=n\d+\+t\d+\+v[0-9a-f]{160}\n\+zb=1,0;0,0,0;0,0\n)"))
        << r.out;
    r = run({"-z", "0013a20040a0e001-2001", "-ia", "anem", "hello"});
    EXPECT_EQ(r.out, "+ ok hello\n");
}
