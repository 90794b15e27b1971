// The exact text of the site's commands (each, link, watch, the radio and
// settings words) and of the traffic report, with standard error between the
// lines of standard output where the program writes it: one run's both
// outputs through one pipe, on the in-process site in virtual time.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

// turbinectl with `args` (plain words, no quoting needed), standard error
// into the pipe of standard output, `input` on standard input.
std::string mergedOutput(const std::string& args, const std::string& input = "") {
    const std::string inputPath = writeTempFile("site-text-input", input);
    const std::string cacheHome = inputPath.substr(0, inputPath.rfind('/')) + "/cache-site-text-" +
                                  testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string line = "XDG_CACHE_HOME='" + cacheHome + "' '" + TURBINECTL_BIN + "' " + args +
                             " <'" + inputPath + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

// The host time at the start of a watch line, which follows the wall clock.
std::string withoutHostTimes(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"),
                              "YYYY-MM-DDTHH:MM:SSZ");
}

constexpr const char* kSite = "-D sim:turbines=2,virtual-time=1,seed=1";
constexpr const char* kSilentSite = "-r1 -d100 -D sim:turbines=2,silent=1,virtual-time=1";

TEST(SiteCommandText, EachWritesABlockPerTurbineThenTheOutcomes) {
    EXPECT_EQ(mergedOutput(std::string(kSite) + " each intf a"),
              "== TURBINE-1 (radio 0013a200-40000101)\n"
              "+ interface changed to a\n"
              "== TURBINE-2 (radio 0013a200-40000102)\n"
              "+ interface changed to a\n"
              "== each intf: 2 turbines\n"
              "TURBINE-1    done\n"
              "TURBINE-2    done\n");
    // Each turbine's reason comes under its block.
    EXPECT_EQ(mergedOutput(std::string(kSilentSite) + " each stat"),
              "== TURBINE-1 (radio 0013a200-40000101)\n"
              "turbinectl: no answer from the inverter at radio 0013a200-40000101 to request "
              "0x0500 after 4 attempts\n"
              "== TURBINE-2 (radio 0013a200-40000102)\n"
              "turbinectl: no answer from the inverter at radio 0013a200-40000102 to request "
              "0x0500 after 4 attempts\n"
              "== each stat: 2 turbines\n"
              "TURBINE-1    failed\n"
              "TURBINE-2    failed\n");
}

TEST(SiteCommandText, LinkWritesALineAModuleThenTheReason) {
    EXPECT_EQ(mergedOutput(std::string(kSite) + " link all"),
              "TURBINE-1 (radio 0013a200-40000101): 5 of 5 probes answered, 0 undelivered, 0 "
              "radio retries, round trip 8/8/8 ms (min/median/max), signal -40 dBm: good\n"
              "TURBINE-2 (radio 0013a200-40000102): 5 of 5 probes answered, 0 undelivered, 0 "
              "radio retries, round trip 8/8/8 ms (min/median/max), signal -40 dBm: good\n");
    EXPECT_EQ(mergedOutput(std::string(kSilentSite) + " link all"),
              "TURBINE-1 (radio 0013a200-40000101): 0 of 5 probes answered, 0 undelivered, 0 "
              "radio retries, signal -40 dBm: the module answers, its inverter does not\n"
              "TURBINE-2 (radio 0013a200-40000102): 0 of 5 probes answered, 0 undelivered, 0 "
              "radio retries, signal -40 dBm: the module answers, its inverter does not\n"
              "turbinectl: link all: no answer through TURBINE-1, TURBINE-2\n");
}

TEST(SiteCommandText, WatchWritesItsTableThenTheSummary) {
    EXPECT_EQ(
        withoutHostTimes(
            mergedOutput(std::string(kSite) + " watch -n 1 --count 2 all --anemometer")),
        "time                 turbine inverter        state power_w   rpm line1_v  energy_wh "
        "cpu1_temp_c\n"
        "YYYY-MM-DDTHH:MM:SSZ       1      101      Running     662   234   120.2     224981   "
        "     43.2\n"
        "YYYY-MM-DDTHH:MM:SSZ       2      102      Running     788   252   120.6     196575   "
        "     44.7\n"
        "YYYY-MM-DDTHH:MM:SSZ    anem sample_count 1000 count_mean 116.75 count_max 157\n"
        "YYYY-MM-DDTHH:MM:SSZ       1      101      Running     736   243   120.7     224981   "
        "     44.2\n"
        "YYYY-MM-DDTHH:MM:SSZ       2      102      Running     949   263   120.5     196575   "
        "     46.7\n"
        "YYYY-MM-DDTHH:MM:SSZ    anem sample_count 1001 count_mean 117.55 count_max 157\n"
        "turbinectl: watch ended after 6 polls: 6 answers, 0 failures\n");
    EXPECT_EQ(
        withoutHostTimes(mergedOutput(std::string(kSilentSite) + " watch -n 0 --count 1 all")),
        "time                 turbine inverter        state power_w   rpm line1_v  energy_wh "
        "cpu1_temp_c\n"
        "YYYY-MM-DDTHH:MM:SSZ       1 no answer: no answer from the inverter at radio "
        "0013a200-40000101 to request 0x0500 after 4 attempts\n"
        "YYYY-MM-DDTHH:MM:SSZ       2 no answer: no answer from the inverter at radio "
        "0013a200-40000102 to request 0x0500 after 4 attempts\n"
        "turbinectl: watch ended after 2 polls: 0 answers, 2 failures\n");
}

// The settings and radio words of a console run, then the traffic report.
constexpr const char* kWords =
    "set retry 3\nset timeout 500\nset verbose 2\nset verbose off\nset turb 102\n"
    "ztar ^40000101-1001\nintf a\nzb msg hello\nintf s\nzls\nzb at NI\nzat DB\nset verbose\n"
    "set verbose off\nset drain 5\nset timeout 0\nset retry 0\nzb at\nset conn\nset conn 7\n"
    "file\n";

TEST(SiteCommandText, SettingsAndRadioWordsConfirmWhatTheyDid) {
    EXPECT_EQ(mergedOutput(std::string(kSite) + " -l", kWords),
              "+ retry to 3\n"
              "+ timeout to 500\n"
              "+ verbose to 00000002\n"
              "+ targetting turbine 102\n"
              "+ target 1001\n"
              "+ interface changed to a\n"
              "turbinectl: no answer from radio 0013a200-40000101 to the message after 1 attempt\n"
              "+ interface changed to s\n"
              "# 0013a200-40000101 (1001) 'TURBINE-1' 0xa70001\n"
              "# 0013a200-40000102 (1002) 'TURBINE-2' 0xa70001\n"
              "# 0013a200-40a0e001 (2001) 'ANEMOMETER' 0xa70002\n"
              "+ found 3\n"
              ";other 0\n\n\n"
              "NI/+OK= \"WORKSTATION\" \n"
              "DB/+OK= 28\n"
              "+ verbose 00000001\n"
              "+ drain to 5\n"
              "turbinectl: time-out 0 refused: it must be at least 1 ms; it stays 500\n"
              "turbinectl: retry count 0 refused: every request needs at least 1 attempt; it "
              "stays 3\n"
              "- no cmd\n"
              "turbinectl: zb at needs an AT command, such as 'zb at NI'; nothing sent\n"
              "- no port specified.\n"
              "unable to open communication device- failed connect.\n"
              "turbinectl: cannot connect to adapter 7 at 19200 baud\n"
              "- no file specified.\n"
              "+zb=3,2;0,0,0;0,0\n");
}

// The same words under --json: an object a result, the lines that are no
// result as they were.
TEST(SiteCommandText, SettingsAndRadioWordsUnderJson) {
    const std::string out = mergedOutput(std::string(kSite) + " --json -l", kWords);
    const std::regex hostTime(R"("host_time":"[^"]*",)");
    EXPECT_EQ(std::regex_replace(out, hostTime, ""),
              R"({"command":"set","turbine":0,"ok":true,"setting":"retry","value":3}
{"command":"set","turbine":0,"ok":true,"setting":"timeout_ms","value":500}
{"command":"set","turbine":0,"ok":true,"setting":"verbose","value":2}
{"command":"set","turbine":0,"ok":true,"setting":"verbose","value":0}
{"command":"set","turbine":102,"ok":true,"setting":"turbine","value":102}
{"command":"ztar","turbine":102,"ok":true,"ieee_address":"0013a200-40000101","network_address":4097}
{"command":"intf","turbine":102,"ok":true,"interface":"a"}
{"command":"zb msg","turbine":0,"ok":false,"reason":"no answer from radio 0013a200-40000101 to the message after 1 attempt"}
turbinectl: no answer from radio 0013a200-40000101 to the message after 1 attempt
{"command":"intf","turbine":102,"ok":true,"interface":"s"}
{"command":"zb ls","turbine":102,"ok":true,"node":1,"name":"TURBINE-1","ieee_address":"0013a200-40000101","network_address":4097,"device_type":10944513}
{"command":"zb ls","turbine":102,"ok":true,"node":2,"name":"TURBINE-2","ieee_address":"0013a200-40000102","network_address":4098,"device_type":10944513}
{"command":"zb ls","turbine":102,"ok":true,"node":null,"name":"ANEMOMETER","ieee_address":"0013a200-40a0e001","network_address":8193,"device_type":10944514}
{"command":"zb at","turbine":102,"ok":true,"module":"local","parameter":"NI","status":0,"status_text":"OK","data_hex":"574f524b53544154494f4e","value":"WORKSTATION"}
{"command":"zb rat","turbine":102,"ok":true,"module":"target","parameter":"DB","status":0,"status_text":"OK","data_hex":"28","value":40}
{"command":"set","turbine":102,"ok":true,"setting":"verbose","value":1}
{"command":"set","turbine":102,"ok":true,"setting":"verbose","value":0}
{"command":"set","turbine":102,"ok":true,"setting":"drain_ms","value":5}
turbinectl: time-out 0 refused: it must be at least 1 ms; it stays 500
turbinectl: retry count 0 refused: every request needs at least 1 attempt; it stays 3
- no cmd
turbinectl: zb at needs an AT command, such as 'zb at NI'; nothing sent
- no port specified.
unable to open communication device{"command":"set","turbine":102,"ok":false,"reason":"cannot connect to adapter 7 at 19200 baud"}
turbinectl: cannot connect to adapter 7 at 19200 baud
- no file specified.
{"command":"traffic","turbine":102,"ok":true,"tx_statuses":3,"packets_received":2,"retries":0,"delivery_failures":0,"last_delivery_status":0,"discoveries":0,"last_discovery_status":0}
)");
}

TEST(SiteCommandText, EachAndLinkUnderJson) {
    const std::string out = mergedOutput(std::string(kSite) + " --json each intf a");
    EXPECT_EQ(std::regex_replace(out, std::regex(R"("host_time":"[^"]*",)"), ""),
              R"({"command":"intf","turbine":0,"ok":true,"interface":"a"}
{"command":"intf","turbine":0,"ok":true,"interface":"a"}
{"command":"each","turbine":0,"ok":true,"node":1,"node_name":"TURBINE-1","command_line":"intf a","outcome":"done"}
{"command":"each","turbine":0,"ok":true,"node":2,"node_name":"TURBINE-2","command_line":"intf a","outcome":"done"}
)");
    const std::string silent = mergedOutput(std::string(kSilentSite) + " --json link all");
    EXPECT_EQ(
        std::regex_replace(silent, std::regex(R"("host_time":"[^"]*",)"), ""),
        R"({"command":"link","turbine":0,"ok":true,"node":1,"node_name":"TURBINE-1","ieee_address":"0013a200-40000101","network_address":4097,"probes":5,"answered":0,"undelivered":0,"radio_retries":0,"round_trip_min_ms":null,"round_trip_median_ms":null,"round_trip_max_ms":null,"signal_dbm":-40,"verdict":"the module answers, its inverter does not"}
{"command":"link","turbine":0,"ok":true,"node":2,"node_name":"TURBINE-2","ieee_address":"0013a200-40000102","network_address":4098,"probes":5,"answered":0,"undelivered":0,"radio_retries":0,"round_trip_min_ms":null,"round_trip_median_ms":null,"round_trip_max_ms":null,"signal_dbm":-40,"verdict":"the module answers, its inverter does not"}
turbinectl: link all: no answer through TURBINE-1, TURBINE-2
)");
}

}  // namespace
