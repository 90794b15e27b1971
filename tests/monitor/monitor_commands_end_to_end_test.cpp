// The built turbinectl against the simulated site (see the note on the sites below).  The
// simulated turbine's figures move with time, so readings are checked by
// their shape; everything that does not depend on the turbine is exact.

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "core/firmware_constants.h"
#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

// The site is the in-process one on virtual time (StatefulSimSite), where the
// time-outs cost nothing; StatusViews takes turbinectl-sim's pseudo-terminal
// (SimServer), so that the serial driver and the wall clock stay covered.

// Fast failure: one attempt, 300 ms.
const std::vector<std::string> kQuick = {"-r1", "-d300"};

template <typename Site>
std::vector<std::string> argsFor(const Site& sim, const std::vector<std::string>& options,
                                 const std::string& command) {
    std::vector<std::string> args = {"-D", sim.devicePath()};
    args.insert(args.end(), options.begin(), options.end());
    size_t start = 0;
    while (start < command.size()) {
        size_t end = command.find(' ', start);
        if (end == std::string::npos) end = command.size();
        if (end > start) args.push_back(command.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

template <typename Site>
RunResult runCommand(const Site& sim, const std::string& command,
                     const std::vector<std::string>& options = {}) {
    return runTurbinectl(argsFor(sim, options, command));
}

// Console lines on standard input; the "% " prompts are taken out of the output.
template <typename Site>
RunResult runScript(const Site& sim, const std::string& lines,
                    const std::vector<std::string>& options = {},
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
    RunResult r = runTurbinectl(argsFor(sim, options, ""), lines, env);
    for (size_t at; (at = r.out.find("% ")) != std::string::npos;) r.out.erase(at, 2);
    return r;
}

// The whole text must match, not a part of it. In this regex grammar "." stops at a newline, so
// patterns spell out \n, or (.|\n)* to span lines, and an empty pattern accepts empty output
// alone.
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// An inverter request as traced on standard output (two hex digits per byte
// of the framed form 10 01 ... 10 03), taken apart again.
struct TracedRequest {
    // Holds the 24 bits taken from the first three packet bytes; 0 is also what requests carry
    // before a turbine has been chosen.
    uint32_t address = 0;
    // The low six bits of its packet byte, so values run from 0 to 63.
    uint8_t sequence = 0;
    uint16_t code = 0;
    // The 16-bit values that follow the nine-byte header, in the order sent; empty when the
    // request carries none.
    std::vector<uint16_t> words;
};

// Only whole lines count: the radio frame trace carries the same bytes inside
// its frames.
std::vector<TracedRequest> tracedRequests(const std::string& out) {
    // Requests are collected in the order of their trace lines, so callers can compare them by
    // index. Lines that do not fit the framed form are passed over without an error, as are
    // packets too short to hold a header.
    std::vector<TracedRequest> requests;
    const std::regex framed("1001[0-9a-f]*1003");
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string hex = out.substr(at, end - at);
        at = end + 1;
        if (!std::regex_match(hex, framed)) continue;
        std::vector<uint8_t> framedBytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            framedBytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        std::vector<uint8_t> packet;
        // Starts at 2 to step over the opening 10 01, then undoes the byte stuffing: a doubled 10
        // stands for one data byte 10, and 10 03 ends the packet. For example 10 01 65 10 10 00 10
        // 03 yields 65 10 00. Without this, a 10 in the data would shift each field after it.
        for (size_t i = 2; i < framedBytes.size(); ++i) {
            if (framedBytes[i] != 0x10) {
                packet.push_back(framedBytes[i]);
            } else if (i + 1 < framedBytes.size()) {
                const uint8_t pair = framedBytes[++i];
                if (pair == 0x03) break;
                if (pair == 0x10) packet.push_back(0x10);
            }
        }
        // Nine header bytes and two trailing bytes are the least a packet can have. The check also
        // keeps the fixed indexes below in range and the unsigned size() - 2 from wrapping.
        if (packet.size() < 11) continue;
        TracedRequest r;
        // Low byte first: 65 00 00 gives 0x65, which is 101.
        r.address = packet[0] | (packet[1] << 8) | (packet[2] << 16);
        r.sequence = packet[4] & 0x3F;
        r.code = static_cast<uint16_t>(packet[5] | (packet[6] << 8));
        // Words begin at byte 9 and the last two bytes are left out of them. A packet of 11 bytes
        // gives no words; one of 13 gives a single word from bytes 9 and 10, since at i = 11 the
        // test 12 < 11 fails.
        for (size_t i = 9; i + 1 < packet.size() - 2; i += 2) {
            r.words.push_back(static_cast<uint16_t>(packet[i] | (packet[i + 1] << 8)));
        }
        requests.push_back(r);
    }
    return requests;
}

// Compares the prefix at each line start, so the same characters further along a line do not
// count. A line shorter than the prefix cannot match, and a final newline does not add an empty
// last line because the loop ends when at reaches the size.
int countLinesStartingWith(const std::string& out, const std::string& prefix) {
    int n = 0;
    for (size_t at = 0; at < out.size();) {
        if (out.compare(at, prefix.size(), prefix) == 0) ++n;
        const size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

// One row of a table for expectShapes: the command as it would be typed, and what it must print.
struct Case {
    std::string command;
    std::string out;  // a regular expression for the whole of standard output
};

template <typename Site>
void expectShapes(const Site& sim, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const RunResult r = runCommand(sim, c.command);
        EXPECT_EQ(r.status, 0) << c.command;
        EXPECT_TRUE(matches(r.out, c.out)) << c.command << "\n" << r.out;
        EXPECT_EQ(r.err, "") << c.command;
    }
}

// Accepts an optional minus sign, for figures such as power that may drop below zero.
const char* const kNum = "-?\\d+";

}  // namespace

TEST(MonitorCommandsEndToEnd, StatusViews) {
    SimServer sim({"seed=3"});
    // ASSERT ends the test here if the simulator did not start; otherwise each command below would
    // fail for that one reason.
    ASSERT_TRUE(sim.ok());
    const std::string n = kNum;
    // The number of decimals is part of what is checked: f1 wants exactly one, f2 exactly two.
    const std::string f1 = "-?\\d+\\.\\d", f2 = "-?\\d+\\.\\d\\d";
    // Several rows show the same 78-byte status in different forms, so their counts must agree:
    // "stat t" prints [78], "msta" has 156 hex digits (78 x 2), "stat v" has 39 numbers (78 / 2),
    // and "stat x" has four lines of 16 bytes and one of 14 (64 + 14 = 78). A change to the status
    // length touches all four.
    expectShapes(
        sim,
        {
            {"stat", ("STAT: Turb 101; +" + n + " WHr :: " + n + " rpm - " + f2 + " tsr, " + n +
                      " W \\(" + n + " Wr\\), Line " + f1 + "/" + f1 + ", Temp " + f1 + " C\n")},
            {"status q", "STAT: Turb 101; .*\n"},
            {"stat t", "\\+ok STAT \\( 000101 \\) : \\.\\.\\. \\[78\\] \n"},
            {"stat E", ("STAT: Turb 101; v\\d+\\.\\d\\d (Running|Waiting|Disabled) \\[0[1-4]00/"
                        "[0-9a-f]{4}\\], \\d+ rpm; Event ct \\d+, last \\d+, \\d+ t\\.\n"
                        "\tgrid L1 " +
                        f1 + ", L2 " + f1 + ", " + f2 + " Hz \\[0000\\];\n")},
            {"stat g", (" ALT: " + f1 + " in, " + f1 + " dc; LINE: " + f1 + " / " + f1 + " : " +
                        f2 + " Hz; INV: " + f2 + " Hz\n")},
            {"msta", "\\+OK,650000,[0-9a-f]{156}\n"},
            {"stat v", "( \\d+, ){39}\n"},
            {"stat x", "(( [0-9a-f]{2}){16}\n){4}( [0-9a-f]{2}){14}\n"},
            {"dsta 2 1", ("DECI: \\+STAT turb=101,vers=\\d+\\.\\d\\d whr=\\d+,P_out=" + n +
                          ",rpm=\\d+,tsr=" + f2 + ",t_cpu1=" + f1 + ",\n")},
            {"dsta 2", ("DECI: \\+STAT turb=101,vers=\\d+\\.\\d\\d \\d+," + n + ",\\d+," + f2 +
                        "," + f1 + ",\n")},
            {"dsta 1 1",
             "DECI: \\+STAT turb=101,vers=\\d+\\.\\d\\d time=\\d+,.*,ev_value=-?\\d+,"
             "evb_turbine=[0-9a-f]{4},.*,timer=\\d+,\n"},
        });

    // The simulated site reports op version 3.10: ev_value at 64, event bits from 66.
    const RunResult table = runCommand(sim, "stat a");
    // rfind with position 0 can find the text at the very start and nowhere else, so this is a
    // test for a prefix.
    EXPECT_EQ(table.out.rfind("Turbine #\t101 : ( v ", 0), 0u) << table.out;
    EXPECT_NE(table.out.find(", op 3.10 ) \n\nOff: Description   Value   Hex\n"),
              std::string::npos);
    EXPECT_TRUE(matches(table.out, "(.|\n)*\n64:    ev_value +" + n +
                                       "  0x[0-9a-f]{4}\n"
                                       "66: evb_turbine +\\d+  0x[0-9a-f]{4}\n(.|\n)*"));
    // No wildcard follows the timer row, so it must be the last line of the table; at offset 76
    // with four hex digits it ends at byte 78, the length the other views show.
    EXPECT_TRUE(matches(table.out, "(.|\n)*\n76:       timer +\\d+  0x[0-9a-f]{4}\n"));
}

TEST(MonitorCommandsEndToEnd, InverterSubWords) {
    StatefulSimSite sim({"seed=3"});
    ASSERT_TRUE(sim.ok());
    const std::string stamp =
        "Timestamp (entered|recorded) \\(utime\\): \\d+\n"
        "Timestamp (entered|recorded): \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n\n";
    const std::string quantities =
        "(\t(Pout|AltRPM|WSpeed|TTSR|RampStartRPM|ThsM|Vdcl|Vline1|"
        "Vline2|LineFreq): \\d+\n){10}\n";
    const std::string verbose = stamp + stamp +
                                "Acc Whr: \\d+\nDay Wh: \\d+\nTurbine Run Secs: \\d+\n"
                                "Grid Good Secs: \\d+\nRPM Sum: \\d+\nSamples: \\d+\n\n"
                                "DL Min values:\n" +
                                quantities + "DL Max values:\n" + quantities + "CRC: \\d+\n";
    const std::string entry =
        "\\+OK,\\d+,t \\d+\\.\\d+, ev \\d+ : \\( [0-9a-f]{4} [0-9a-f]{4} "
        "[0-9a-f]{4}\\)";
    expectShapes(
        sim,
        {
            {"inv cfg",
             "\\+OK, inv v \\d+\\.\\d\\d\\.\\d\\d, device_key \\d+, app_type \\d+, "
             "app_loadtime \\d+, bl v \\d+, flash_type \\d+, # sp tbls 10, "
             "sp crc vals \\( (\\d+ ){9}\\)\n"},
            {"inv crc", "\\+OK,\\d+\n"},
            {"inv ver", "\\+OK,\\d+\\.\\d\\d\\.\\d\\d,\\d+\n"},
            {"inv aver", "\\+OK,\\d+\\.\\d\\d\\.\\d\\d\n"},
            {"inv bver", "\\+OK,\\d+\n"},
            {"inv dlog", verbose},
            {"inv dlrn 1", verbose},
            {"inv ddm 1", "\\+OK(,\\d+){28}\n"},
            {"inv dptr",
             "\\+OK, data log t \\d+ lognumber \\d+, records \\d+, period \\d+, "
             "length 74, header_length \\d+, avg \\d+, minmax \\d+, statuses, \\d+, "
             "errorflag \\d+, flashtype \\d+\n"},
            {"inv dts", "\\+OK,\\d+\n"},
            {"inv dpc", "\\+OK,(\\d+,)*-\n"},
            {"inv event 1,2", ("\\+OK,1,t \\d+\\.\\d+, ev \\d+ : \\( [0-9a-f]{4} [0-9a-f]{4} "
                               "[0-9a-f]{4}\\), \\d+\n"
                               "\\+OK,2,t \\d+\\.\\d+, ev \\d+ : \\( [0-9a-f]{4} [0-9a-f]{4} "
                               "[0-9a-f]{4}\\), \\d+\n")},
            {"inv event 5,3", ""},
            {"inv erange 2", ("\\+OK,2, h \\d+, t \\d+\\.\\d+, start 0\n(" + entry + "\n){2}")},
            {"inv erng 1,1", ("\\+OK,1, h \\d+, t \\d+\\.\\d+, start 1\n" + entry + "\n")},
            {"inv em 2",
             "\\+OK,2,\\d+,\\d+,\\d+,0\n(\\+OK,\\d+,\\d+,\\d+,\\d+(,[0-9a-f]{4}){3}\n){2}"},
            {"inv lock 1", "\\+ set turbine lock 1-> 1\n"},
            {"inv lock 0", "\\+ set turbine lock 0-> 0\n"},
            {"inv ics 3 2",
             "\\+ 3::\n\t 3: +\\d+ \\( 0x[0-9a-f]{4}\\)\n\t 4: +\\d+ \\( 0x[0-9a-f]{4}\\)\n"},
            {"inv power 300", "\\+ power at 300\n"},
            {"inv pow 250", "\\+ power at 250\n"},
            {"inv tsr 300", "\\+ power at 300\n"},
            {"inv rpm 200", "\\+ rpm at 200\n"},
            {"inv ripple",
             "VinMinSave: \\d+\nVinMaxSave: \\d+\nVinRipplePercent: \\d+\n"
             "RippleTripCount: \\d+\n"},
            {"inv ripm", "\\+OK,\\d+,\\d+,\\d+,\\d+\n"},
            {"inv stall 0", "\\+ set stall\n"},
            {"inv stall 1", "\\+ set nostall\n"},
            {"inv help", "& inv <cmd>\n(.|\n)*"},
            {"key reset", "\\+ok\n"},
            {"secu 3", " - security at level 3\n"},
            {"secu", " - security off\n"},
            {"enable +", "\\+ok\n"},
            {"ena 0", "\\+ok\n"},
        });
    // Not understood: nothing on standard output, a reason on standard error
    // (its words are checked with the handler), status 2.
    for (const char* command : {"inv stall", "inv frobnicate", "inv"}) {
        const RunResult r = runCommand(sim, command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_TRUE(r.err.starts_with("turbinectl: ")) << command << "\n" << r.err;
        EXPECT_NE(r.err.find("inv"), std::string::npos) << command << "\n" << r.err;
    }
}

// Dates are UTC whatever the local time zone.
TEST(MonitorCommandsEndToEnd, InverterClock) {
    StatefulSimSite sim({"seed=3"});
    ASSERT_TRUE(sim.ok());
    const RunResult raw = runCommand(sim, "inv mtime");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(raw.out, m, std::regex("\\+ invtime (\\d+)\n"))) << raw.out;
    const long long rawSeconds = std::stoll(m[1]);
    EXPECT_NEAR(static_cast<double>(rawSeconds), static_cast<double>(std::time(nullptr)), 5);

    const RunResult date = runScript(sim, "inv time\n", {}, {{"TZ", "Asia/Kolkata"}});  // UTC+5:30
    ASSERT_TRUE(std::regex_match(
        date.out, m,
        std::regex("\\+ inv time (\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)\n")))
        << date.out;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = std::stoi(m[6]);
    EXPECT_NEAR(static_cast<double>(timegm(&tm)), static_cast<double>(rawSeconds), 5);
}

TEST(MonitorCommandsEndToEnd, SetClockAndAClockPast2To31) {
    StatefulSimSite sim({"seed=3"});
    ASSERT_TRUE(sim.ok());
    const RunResult r =
        runScript(sim, "inv sdt 1700000000\ninv mtime\ninv sdt -2147483600\ninv time\n");
    EXPECT_TRUE(matches(r.out,
                        "\\+ set timestamp 1700000000\n\\+ invtime 170000000[0-5]\n"
                        "\\+ set timestamp -2147483600\n"
                        "\\+ inv time (214748369[6-9]|214748370[01]) s \\(out of date range\\)\n"))
        << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(MonitorCommandsEndToEnd, ClockDelta) {
    const struct {
        const char* offset;
        const char* out;
    } cases[] = {
        {"clock-offset=3725", "\\+ inv time delta 372[45]\n"},
        {"clock-offset=-9999", "\\+ inv time delta (-9999|-2:46:40)\n"},
        {"clock-offset=20000", "\\+ inv time delta \\+5:33:(19|20)\n"},
        {"clock-offset=-20000", "\\+ inv time delta -5:33:(20|21)\n"},
    };
    for (const auto& c : cases) {
        StatefulSimSite sim({c.offset});
        ASSERT_TRUE(sim.ok());
        const RunResult r = runCommand(sim, "inv dt");
        EXPECT_TRUE(matches(r.out, c.out)) << c.offset << "\n" << r.out;
    }
}

// Standard output keeps what it always showed; standard error adds one line
// naming the turbine, the radio, the request and the attempts, and the run
// ends with status 2.
TEST(MonitorCommandsEndToEnd, FailuresWhenTheTurbineDoesNotAnswer) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    auto noAnswer = [](const char* code, int attempts) {
        return std::string(
                   "turbinectl: no answer from the inverter at radio 00000000-00000000 "
                   "to request ") +
               code + " after " + std::to_string(attempts) +
               (attempts == 1 ? " attempt\n" : " attempts\n");
    };
    const struct {
        const char* command;
        const char* out;
        std::string err;
    } cases[] = {
        {"stat", "", noAnswer("0x0500", 4)},
        {"dsta 2", "", noAnswer("0x0500", 4)},
        {"inv cfg", "", "-FAIL: error retrieving event\n" + noAnswer("0x0108", 1)},
        {"inv crc", "", "-FAIL: error retrieving event\n" + noAnswer("0x0108", 1)},
        {"inv time", "", "-FAIL: unable to read time\n" + noAnswer("0x0300", 1)},
        {"inv dt", "", "-FAIL: unable to read time\n" + noAnswer("0x0300", 1)},
        {"inv dlog 2", "", "-FAIL: error retrieving day data\n" + noAnswer("0x2700", 1)},
        {"inv dpc", "", "-FAIL: error retrieving day data\n" + noAnswer("0x2800", 1)},
        {"inv event 3,4", "",
         "-FAIL: error retrieving event\nturbinectl: event 3 not read: " +
             noAnswer("0x3300", 1).substr(12) +
             "-FAIL: error retrieving event\nturbinectl: event 4 not read: " +
             noAnswer("0x3300", 1).substr(12)},
        {"inv event 3", "",
         "-FAIL: error retrieving event\nturbinectl: event 3 not read: " +
             noAnswer("0x3300", 1).substr(12)},
        {"inv erange 2", "", "-FAIL: error retrieving events\n" + noAnswer("0x3400", 1)},
        {"inv lock 1", "", "-FAIL: error setting turbine lock\n\n" + noAnswer("0x0233", 1)},
        {"inv stall 1", "", "-FAIL: error setting stall\n\n" + noAnswer("0x4415", 1)},
        {"inv ripple", "error retrieving VIN ripple\n", noAnswer("0x8011", 1)},
        {"inv ripm", "error retrieving VIN ripple\n", noAnswer("0x8011", 1)},
        {"inv sdt 5", "", noAnswer("0x0301", 1)},
        {"inv power 300", "", noAnswer("0x4417", 1)},
        {"inv rpm 300", "", noAnswer("0x4418", 1)},
        {"inv ics 1", "", noAnswer("0x5004", 1)},
        {"key reset", "", "-FAIL: reseting site key\n" + noAnswer("0x0228", 1)},
        {"secu 3", "", "-FAIL: error setting security level\n" + noAnswer("0x7002", 1)},
        {"ena 1", "", "-FAIL: unable to control turbine\n" + noAnswer("0x7002", 1)},
    };
    for (const auto& c : cases) {
        const RunResult r = runCommand(sim, c.command, kQuick);
        EXPECT_EQ(r.status, 2) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
    }
}

TEST(MonitorCommandsEndToEnd, RequestsOnTheWire) {
    StatefulSimSite sim({"seed=3"});
    ASSERT_TRUE(sim.ok());
    const RunResult r = runScript(sim,
                                  "set verbose 2\n"
                                  "inv sdt -1\n"
                                  "inv dlog 70000\n"
                                  "inv power 300\n"
                                  "inv tsr 300\n"
                                  "inv rpm -1\n"
                                  "inv stall 0\n"
                                  "inv erange 2\n"
                                  "inv erange 6\n"
                                  "inv event 3,5\n"
                                  "turb 101\n"
                                  "inv lock -2\n"
                                  "ena 1\n"
                                  "enable +\n"
                                  "ena -\n"
                                  "ena\n");
    EXPECT_NE(r.out.find("+ set timestamp -1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+ power at 300\n"), r.out.rfind("+ power at 300\n")) << r.out;
    EXPECT_NE(r.out.find("+ rpm at -1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+ set stall\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+ set turbine lock -2-> 65534\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+ok\n"), std::string::npos) << r.out;
    // The traces are on standard error with the reasons.
    EXPECT_NE(
        r.err.find("-FAIL: total number of events should not exceed 5\nturbinectl: inv erange 6 "
                   "refused: an event list holds 0 to 5 events; nothing sent\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(countLinesStartingWith(r.out, "7e"), 0) << r.out;

    // The stall request carries a guard word: its bytes are withheld from the
    // trace, and the site's "+ set stall" shows it went out correctly.
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("\\(\\d+ bytes withheld: firmware constant\\)\n")))
        << r.err;
    const std::vector<TracedRequest> sent = tracedRequests(r.err);
    const struct {
        uint16_t code;
        uint32_t address;
        std::vector<uint16_t> words;
    } expected[] = {
        {0x0301, 0, {0xFFFF, 0xFFFF}},  // 32-bit values low word first
        {0x2700, 0, {0x1170, 0x0001}},  // 70000
        {0x4417, 0, {300}},
        {0x4417, 0, {300}},  // tsr sends the power set value
        {0x4418, 0, {0xFFFF}},
        {0x3400, 0, {2, 0}},  // absent offset sent as 0; erange 6 sends nothing
        {0x3300, 0, {3}},     // a range asks for its events and nothing else
        {0x3300, 0, {4}},
        {0x3300, 0, {5}},
        // turb 101 chooses the turbine's radio module: inverter 0 behind the
        // one turbine module is asked who it is
        {0x0500, 0, {}},
        {0x0233, 101, {0xFFFE}},
        // security level 2 goes out before enabling; its exchange (the
        // challenges) is withheld from the trace
        {0x4200, 101, {1}},
        {0x4200, 101, {1}},  // enable +; level 2 is in force now
        {0x4200, 101, {0}},  // ena -
        {0x4200, 101, {0}},  // ena alone
    };
    ASSERT_EQ(sent.size(), std::size(expected)) << r.out;
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].code, expected[i].code) << i;
        EXPECT_EQ(sent[i].address, expected[i].address) << i;
        EXPECT_EQ(sent[i].words, expected[i].words) << i;
    }
    // The set-value requests reuse the sequence number instead of taking a new one.
    EXPECT_EQ(sent[2].sequence, sent[3].sequence);
    EXPECT_EQ(sent[3].sequence, sent[4].sequence);
}

// A range reads the events asked for: an unanswered event is reported and the
// range goes on; three unanswered in a row end it, naming the events left.
// The index goes out as 16 bits, so a range past 65535 is refused unsent.
TEST(MonitorCommandsEndToEnd, EventRangesGoOnPastUnansweredEvents) {
    auto lost = [](int n) {
        return "-FAIL: error retrieving event\nturbinectl: event " + std::to_string(n) +
               " not read: no answer from the inverter at radio 00000000-00000000 to request "
               "0x3300 after 1 attempt\n";
    };
    const struct {
        const char* silentEvents;  // bit n: event n goes unanswered
        const char* range;
        std::vector<int> read;
        std::string err;
        int status;
    } cases[] = {
        {"16", "inv event 3,5", {3, 5}, lost(4), 2},
        {"56",
         "inv event 2,8",
         {2},
         lost(3) + lost(4) + lost(5) +
             "turbinectl: events 3 to 5 of turbine 0 got no answer in a row; events 6 to 8 are "
             "not read\n",
         2},
        {"0",
         "inv event 1 2147483647",
         {},
         "turbinectl: inv event 1,2147483647 refused: event 2147483647 lies beyond the 16-bit "
         "event index (at most 65535); nothing sent\n",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        StatefulSimSite sim({std::string("seed=3,silent-events=") + c.silentEvents});
        ASSERT_TRUE(sim.ok());
        const RunResult r = runCommand(sim, c.range, kQuick);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        std::string pattern;
        for (int n : c.read) pattern += "\\+OK," + std::to_string(n) + ",t .*\n";
        EXPECT_TRUE(matches(r.out, pattern)) << r.out;
    }
}

// The status request goes to address 0 whatever the target turbine, and gets
// exactly 4 attempts whatever the retry setting.  The radio target is given,
// so turbine 7 chooses no module of its own.
TEST(MonitorCommandsEndToEnd, StatusAsksAddressZeroFourTimes) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    // verbose levels 2 and 3: each request once, the radio frames of each attempt.
    const RunResult stat = runScript(sim, "turb 7\nset verbose 2\nset verbose 3\nstat\n",
                                     {"-r1", "-d300", "-z", "^40000101-1001"});
    const std::vector<TracedRequest> sent = tracedRequests(stat.err);
    ASSERT_EQ(sent.size(), 1u) << stat.err;
    EXPECT_EQ(sent[0].code, 0x0500);
    EXPECT_EQ(sent[0].address, 0u);
    EXPECT_TRUE(sent[0].words.empty());
    EXPECT_EQ(countLinesStartingWith(stat.err, "7e"), 4) << stat.err;

    const RunResult ripm = runScript(sim, "set verbose 3\ninv ripm\n", kQuick);
    EXPECT_EQ(countLinesStartingWith(ripm.err, "7e"), 1) << ripm.err;
}

TEST(MonitorCommandsEndToEnd, TargetTurbineAddressesTheInverterRequests) {
    StatefulSimSite sim({"turbines=2"});
    ASSERT_TRUE(sim.ok());
    // The turbine number chooses its radio module: 102's requests reach 102.
    const RunResult r =
        runScript(sim, "turbine 102\ninv ripm\nstat t\nturb 101\ninv ripm\n", kQuick);
    EXPECT_TRUE(matches(r.out,
                        "\\+OK,\\d+,\\d+,\\d+,\\d+\n"
                        "\\+ok STAT \\( 000102 \\) : \\.\\.\\. \\[78\\] \n"
                        "\\+OK,\\d+,\\d+,\\d+,\\d+\n"))
        << r.out;
    // With the radio target given (turbine 1's module), inverter 101 there
    // does not answer a request to 102, and its status is not shown as 102's.
    const std::vector<std::string> given = {"-r1", "-d300", "-z", "^40000101-1001"};
    const RunResult pinned = runScript(sim, "turbine 102\ninv ripm\nstat t\n", given);
    EXPECT_EQ(pinned.out, "error retrieving VIN ripple\n");
    EXPECT_NE(pinned.err.find("turbinectl: turbine 102 was asked, but turbine 101 at radio "
                              "0013a200-40000101 answered request 0x0500"),
              std::string::npos)
        << pinned.err;
}

// A key-locked turbine answers nothing until its site key is reset.
TEST(MonitorCommandsEndToEnd, SiteKeyResetUnlocksTheTurbine) {
    StatefulSimSite sim({"keylocked=1"});
    ASSERT_TRUE(sim.ok());
    const RunResult r = runScript(sim, "stat t\nturb 101\nkey reset\nstat t\n", kQuick);
    EXPECT_EQ(r.out, "+ok\n+ok STAT ( 000101 ) : ... [78] \n");
    // The first status went unanswered: the run says so and ends with 2.
    EXPECT_EQ(r.err,
              "turbinectl: no answer from the inverter at radio 00000000-00000000 to request "
              "0x0500 after 4 attempts\n");
    EXPECT_EQ(r.status, 2);
}
