// turbinectl against the simulated site, in process on virtual time with its
// state in a file, or turbinectl-sim's pseudo-terminal where a test counts the
// writes the inverter took over several runs (WC, which only turbinectl-sim's
// long-lived site keeps): the site keeps its tables between runs, so each run
// is one command line.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc16.h"
#include "support/json_schema_check.h"
#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

// The site is turbinectl-sim's pseudo-terminal or a stateful in-process site.
template <typename Site>
std::string run(const Site& sim, std::vector<std::string> words,
                std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"-D", sim.devicePath()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), words.begin(), words.end());
    const RunResult result = runTurbinectl(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    return result.out;
}

// A run whose command fails: status 2 and exactly the reason line `err` on
// standard error; returns standard output.
template <typename Site>
std::string runFailing(const Site& sim, std::vector<std::string> words,
                       std::vector<std::string> options, const std::string& err) {
    std::vector<std::string> args = {"-D", sim.devicePath()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), words.begin(), words.end());
    const RunResult result = runTurbinectl(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, err);
    return result.out;
}

std::string noAnswer(const std::string& peer, const char* code) {
    return "turbinectl: no answer from " + peer + " at radio 00000000-00000000 to request " + code +
           " after 1 attempt\n";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// "G,3,1,2,3,\n" -> {1, 2, 3}; empty when the text is no print line.
std::vector<uint16_t> values(const std::string& printLine) {
    std::vector<uint16_t> out;
    if (printLine.size() < 2) return out;
    std::istringstream in(printLine.substr(2));
    std::string field;
    std::getline(in, field, ',');
    while (std::getline(in, field, ',')) {
        if (field.empty() || field == "\n") continue;
        out.push_back(static_cast<uint16_t>(strtoul(field.c_str(), nullptr, 10)));
    }
    return out;
}

// The loader's progress line for a print line: its letter and one dot per element.
std::string progress(const std::string& printLine) {
    return printLine.substr(0, 1) + ": " + std::string(values(printLine).size(), '.') + "\n";
}

const std::vector<std::string> kQuickFailure = {"-r1", "-d300"};

}  // namespace

TEST(SetpointEndToEnd, PrintedTablesLoadBackExactly) {
    StatefulSimSite sim;
    const std::string factory = run(sim, {"sp", "print", "all"});
    ASSERT_EQ(lines(factory).size(), 10u) << factory;

    EXPECT_EQ(run(sim, {"sp", "setv", "G", "0", "1234"}), "+ element 0 set 1234\n");
    EXPECT_EQ(run(sim, {"sp", "setv", "cali", "1", "-7"}), "+ element 1 set -7\n");
    EXPECT_EQ(run(sim, {"sp", "setv", "X", "3", "70000"}), "+ element 3 set 70000\n");
    const std::string saved = run(sim, {"sp", "print", "all"});
    const auto savedLines = lines(saved);
    ASSERT_EQ(savedLines.size(), 10u) << saved;
    EXPECT_EQ(values(savedLines[3]).at(0), 1234);
    EXPECT_EQ(values(savedLines[4]).at(1), 65529);
    EXPECT_EQ(values(savedLines[8]).at(3), 4464);
    EXPECT_EQ(savedLines[9].substr(0, 2), ";,");

    // "sp show bas" gives the same lines for tables 0 to 5
    const std::string basic = run(sim, {"sp", "show", "bas"});
    EXPECT_EQ(basic, saved.substr(0, saved.find("\nP,") + 1));

    EXPECT_EQ(run(sim, {"sp", "default"}), "+ defaults set\n");
    EXPECT_EQ(run(sim, {"sp", "print", "all"}), factory);

    const std::string file = writeTempFile("backup.csv", saved);
    std::string expected;
    for (size_t i = 0; i < 9; ++i) expected += progress(savedLines[i]);
    EXPECT_EQ(run(sim, {"sp", "read", file}), expected + "+ setpoints loaded\n");
    EXPECT_EQ(run(sim, {"sp", "print", "all"}), saved);
}

TEST(SetpointEndToEnd, ConfigRecordsIdTablesAndCrcs) {
    StatefulSimSite sim;
    ASSERT_TRUE(sim.ok());
    const std::string factoryGrid = run(sim, {"sp", "print", "G"});
    const std::string file = writeTempFile("turbine.csv", "; site 4\nG,2,2500,-2\nO 1 7\n");
    EXPECT_EQ(run(sim, {"sp", "config", file, "42"}),
              "G: ..\nO: .\n+ turbine configured to id 42, " + file + "\n");

    // The inverter answers at its new id, no longer at the old one.  Level 7
    // stays in force after the configuration, so later runs ask for it too.
    std::vector<uint16_t> grid = values(factoryGrid);
    grid[0] = 2500;
    grid[1] = 65534;
    const std::string newGrid = run(sim, {"sp", "print", "G"}, {"-t42", "-k7"});
    EXPECT_EQ(values(newGrid), grid);
    EXPECT_EQ(runFailing(sim, {"sp", "print", "G"}, {"-t101", "-r1", "-d300"},
                         "turbinectl: turbine 101 is not on this site (discovery found 42; choose "
                         "a module with -z)\n"),
              "");

    // the CRCs the inverter lists are those of the tables as configured
    const auto tables = lines(run(sim, {"sp", "print", "all"}, {"-k7"}));
    ASSERT_EQ(tables.size(), 10u);
    std::string crcs;
    // the information record carries the CRCs of the first nine tables
    for (size_t n = 0; n < 9; ++n) {
        const std::string& table = tables[n];
        Crc16 crc;
        for (uint16_t v : values(table)) {
            crc.update(static_cast<uint8_t>(v & 0xFF));
            crc.update(static_cast<uint8_t>(v >> 8));
        }
        crcs += std::to_string(crc.value()) + " ";
    }
    const std::string info = run(sim, {"inv", "cfg"}, {"-k7"});
    EXPECT_NE(info.find("sp crc vals ( " + crcs + ")"), std::string::npos) << info << crcs;
}

TEST(SetpointEndToEnd, ConfigReachesAKeyLockedTurbine) {
    StatefulSimSite sim({"keylocked=1"});
    // locked: an everyday request goes unanswered
    EXPECT_EQ(
        runFailing(sim, {"sp", "print", "O"}, kQuickFailure, noAnswer("the inverter", "0x5824")),
        "");
    const std::string file = writeTempFile("locked.csv", "O,1,3\n");
    EXPECT_EQ(run(sim, {"sp", "config", file, "12"}, {"-d300"}),
              "O: .\n+ turbine configured to id 12, " + file + "\n");
    EXPECT_EQ(values(run(sim, {"sp", "print", "O"}, {"-k7"})).at(0), 3);
}

// The configuration restores the defaults and sets the id before it loads the
// file, so a file it cannot load must stop it before the first request.
TEST(SetpointEndToEnd, ConfigRefusesAFileItCannotLoadBeforeTouchingTheTurbine) {
    StatefulSimSite sim;
    ASSERT_TRUE(sim.ok());
    EXPECT_EQ(run(sim, {"sp", "setv", "O", "0", "99"}), "+ element 0 set 99\n");
    const std::string changed = run(sim, {"sp", "print", "O"});
    const std::string comments = writeTempFile("comments.csv", "; nothing but a note\nO,0,\n");
    const std::string folder = comments.substr(0, comments.rfind('/'));
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {"/nonexistent/turbine.csv",
         "turbinectl: cannot open setpoint file /nonexistent/turbine.csv: No such file or "
         "directory\n"},
        {folder, "turbinectl: setpoint file " + folder + " is a directory, not a regular file\n"},
        {comments,
         "turbinectl: setpoint file " + comments + " holds no table line with elements\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = runTurbinectl({"-D", sim.devicePath(), "-l", "sp", "config", c.path});
        EXPECT_EQ(r.out, "+zb=0,0;0,0,0;0,0\n") << c.path;  // nothing was sent
        EXPECT_EQ(r.err, c.err);
    }
    // Neither the defaults nor a new id: the turbine still answers at its
    // address with the changed element.
    EXPECT_EQ(run(sim, {"sp", "print", "O"}), changed);
}

TEST(SetpointEndToEnd, AnUnansweredWriteShowsInTheProgressLine) {
    StatefulSimSite sim({"spwrite-fail=2"});
    ASSERT_TRUE(sim.ok());
    const auto before = values(run(sim, {"sp", "print", "G"}));
    const std::string file = writeTempFile("partial.csv", "G,3,1,2,3\nO,1,5\n");
    EXPECT_EQ(runFailing(sim, {"sp", "read", file}, kQuickFailure,
                         "turbinectl: setpoint file " + file +
                             " not loaded: 1 of 2 table lines were not written completely; the "
                             "first stopped at table G element 1: " +
                             noAnswer("the inverter", "0x5812").substr(12)),
              "G: .\nO: .\n");
    auto expected = before;
    expected[0] = 1;
    EXPECT_EQ(values(run(sim, {"sp", "print", "G"})), expected);
    EXPECT_EQ(values(run(sim, {"sp", "print", "O"})).at(0), 5);
}

namespace {

TEST(SetpointEndToEnd, TableReadsCompleteThroughRetriesUnderFrameLoss) {
    // Each table read is long enough to span several radio frames; with 5% of
    // the frames lost some attempts fail and the retries must carry the read.
    StatefulSimSite lossy({"loss=0.05", "seed=11"});
    ASSERT_TRUE(lossy.ok());
    const std::vector<std::string> printed = lines(run(lossy, {"sp", "print", "all"}, {"-r8"}));
    ASSERT_EQ(printed.size(), 10u);
    EXPECT_EQ(printed[3].substr(0, 2), "G,");
}

TEST(SetpointEndToEnd, WithEveryFrameLostNothingIsPrintedAndTheProgramEnds) {
    StatefulSimSite deaf({"loss=1"});
    ASSERT_TRUE(deaf.ok());
    // The local module still confirms the one transmission; no packet comes back.
    EXPECT_EQ(
        runFailing(deaf, {"sp", "show", "G"}, {"-r1", "-l"}, noAnswer("the inverter", "0x5824")),
        "+zb=1,0;0,0,0;0,0\n");
    EXPECT_EQ(runFailing(deaf, {"sp", "calc"}, {"-r1"}, noAnswer("the inverter", "0x5824")),
              "- fault\n");
}

}  // namespace

namespace {

// The backup with element `element` of the table line starting `prefix`
// (e.g. "G,") set to `value`.
std::string changed(const std::string& backup, const std::string& prefix, int element, int value) {
    std::vector<std::string> out = lines(backup);
    for (std::string& line : out) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        fields[2 + element] = std::to_string(value);
        line.clear();
        for (const std::string& field : fields) line += field + ",";
    }
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return text;
}

}  // namespace

// The element writes the simulated inverter has taken, from its module's
// diagnostic register WC (the simulator's own count, not the tool's).
long writesTaken(const SimServer& sim) {
    const RunResult r =
        runTurbinectl({"--json", "-D", sim.devicePath(), "-z", "TURBINE-1", "zat", "WC"});
    const size_t at = r.out.find("\"value\":");
    if (r.status != 0 || at == std::string::npos) {
        ADD_FAILURE() << r.out << r.err;
        return -1;
    }
    return std::strtol(r.out.c_str() + at + 8, nullptr, 10);
}

// sp diff shows exactly what a file would change, sp apply writes exactly
// that and verifies it; an unchanged turbine shows nothing.
TEST(SetpointPlan, DiffShowsTheChangesAndApplyWritesOnlyThem) {
    SimServer sim({"seed=4"});
    ASSERT_TRUE(sim.ok());
    const std::string backup = run(sim, {"sp", "print", "all"});
    const std::string same = writeTempFile("same.csv", backup);
    EXPECT_EQ(run(sim, {"sp", "diff", same}), "");

    const std::string grid = lines(backup)[3];
    ASSERT_EQ(grid.rfind("G,", 0), 0u) << grid;
    const int oldGrid = values(grid)[2];
    const std::string file =
        writeTempFile("plan.csv", changed(changed(backup, "G,", 2, oldGrid + 60), "T,", 0, 7));
    const std::string oldTsr = std::to_string(values(lines(backup)[2])[0]);
    EXPECT_EQ(run(sim, {"sp", "diff", file}), "T[0]: " + oldTsr +
                                                  " -> 7\nG[2]: " + std::to_string(oldGrid) +
                                                  " -> " + std::to_string(oldGrid + 60) + "\n");
    const long before = writesTaken(sim);
    EXPECT_EQ(run(sim, {"sp", "apply", file}),
              "+ applied " + file + ": 2 elements written, read back and verified\n");
    EXPECT_EQ(writesTaken(sim), before + 2);
    EXPECT_EQ(run(sim, {"sp", "diff", file}), "");
    EXPECT_EQ(run(sim, {"sp", "apply", file}),
              "+ applied " + file + ": 0 elements written, read back and verified\n");
    EXPECT_EQ(writesTaken(sim), before + 2);
    EXPECT_EQ(values(lines(run(sim, {"sp", "print", "G"}))[0])[2], oldGrid + 60);

    // As data: the two changes back to the backup's values.
    const std::string json = run(sim, {"sp", "diff", same}, {"--json"});
    EXPECT_NE(json.find("\"changes\":[{\"table\":\"T\",\"element\":0,\"turbine_value\":7,"
                        "\"file_value\":" +
                        oldTsr + "},{\"table\":\"G\",\"element\":2,"),
              std::string::npos)
        << json;
    EXPECT_EQ(linesFailingTheSchema(lines(json)), 0);
}

// Under 5 % radio loss an apply still ends with the turbine holding the file
// (every request has its attempts), and a clean read afterwards agrees.
TEST(SetpointPlan, ApplyUnderLossEndsWithTheFile) {
    for (const char* seed : {"seed=5", "seed=6", "seed=7"}) {
        StatefulSimSite sim({seed, "loss=0.05"});
        const RunResult backup = runTurbinectl({"-D", sim.devicePath(), "sp", "print", "all"});
        ASSERT_EQ(backup.status, 0) << seed << backup.err;
        std::string text = backup.out;
        for (int element = 0; element < 5; ++element)
            text = changed(text, "G,", element, 1000 + element);
        const std::string file = writeTempFile("lossy.csv", text);
        const RunResult apply = runTurbinectl({"-D", sim.devicePath(), "sp", "apply", file});
        EXPECT_EQ(apply.status, 0) << seed << apply.err;
        EXPECT_EQ(apply.out, "+ applied " + file + ": 5 elements written, read back and verified\n")
            << seed;
        sim.faultsOff();  // every fault off: the read-back is clean
        const RunResult after = runTurbinectl({"-D", sim.devicePath(), "sp", "diff", file});
        EXPECT_EQ(after.status, 0) << seed << after.err;
        EXPECT_EQ(after.out, "") << seed;
    }
}

TEST(SetpointPlan, RefusesWhatSpReadRefuses) {
    StatefulSimSite sim;
    ASSERT_TRUE(sim.ok());
    const std::string comments = writeTempFile("comments.csv", "; nothing but a comment\n");
    const struct {
        std::vector<std::string> words;
        int status;
        std::string reason;
    } cases[] = {
        {{"sp", "diff"}, 2, "turbinectl: sp diff needs a setpoint file\n"},
        {{"sp", "apply", comments},
         2,
         "turbinectl: setpoint file " + comments + " holds no table line with elements\n"},
        {{"sp", "apply", "/nonexistent.csv"}, 2, "/nonexistent.csv"},
        {{"sp", "diff", "/dev"}, 2, "/dev"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-D", sim.devicePath()};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}
