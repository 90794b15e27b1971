// A setpoint backup taken under radio faults must hold the turbine's tables
// and nothing else: late and duplicated replies may cost time or fail the
// command, never put one table's values under another's letter or leave a
// decoder marker in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

// What the same site prints without any fault.
std::string faultFreeBackup(const std::string& seed) {
    const RunResult r = runTurbinectl({"-D", "sim:seed=" + seed, "sp", "print", "all"});
    EXPECT_EQ(r.status, 0);
    return r.out;
}

RunResult backupThrough(const StatefulSimSite& sim) {
    return runTurbinectl({"-D", sim.devicePath(), "sp", "print", "all"}, "", {}, 120000);
}

}  // namespace

TEST(SetpointBackupIntegrity, LateAndDuplicatedRepliesNeverChangeTheBackup) {
    // Seeds at which a reply held back past its time-out was once taken as
    // the answer to the next table read, and at which a duplicated reply
    // left a "~ " marker in front of a table line.
    const struct {
        const char* seed;
        std::vector<std::string> faults;
    } cases[] = {
        {"1", {"late=0.3", "late-ms=4000"}},
        {"5", {"late=0.3", "late-ms=4000"}},
        {"1", {"duplicate=0.3"}},
        {"4", {"duplicate=0.3"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = c.faults;
        options.push_back(std::string("seed=") + c.seed);
        StatefulSimSite sim(options);
        ASSERT_TRUE(sim.ok());
        const std::string expected = faultFreeBackup(c.seed);
        ASSERT_FALSE(expected.empty());
        const RunResult r = backupThrough(sim);
        EXPECT_EQ(r.out, expected) << "seed " << c.seed << " " << c.faults[0];
    }
}

// An inverter that does not return sequence numbers gives nothing but the
// code to tie an answer to its table read, so a reply held past its time-out
// once became the next table's values.  Every line a backup prints must be
// the turbine's own; a backup that succeeds prints them all.  The site runs
// in process on virtual time, where each seed gives the same traffic every
// run: at seed 33 the late answers to both agreement reads of one table
// arrived in both reads of the next until the reads waited for the replies
// still owed, and with duplicates a late answer and its copy agreed until an
// answer already taken for another table was read past.
TEST(SetpointBackupIntegrity, WithoutSequenceNumbersNoTableTakesAnotherTablesValues) {
    const struct {
        const char* seed;
        const char* faults;
    } cases[] = {
        {"21", "late=0.3,late-ms=4000,duplicate=0.2"},
        {"22", "late=0.3,late-ms=4000,duplicate=0.2"},
        {"33", "late=0.3,late-ms=4000"},
        {"47", "late=0.3,late-ms=4000"},
        {"33", "late=0.3,late-ms=4000,duplicate=0.3"},
        {"154", "late=0.3,late-ms=4000,duplicate=0.3"},
        {"7", "late=0.5,late-ms=9000,duplicate=0.5,table-t=2"},
    };
    for (const auto& c : cases) {
        const std::string seed = c.seed;
        const std::vector<std::string> truth = outputLines(faultFreeBackup(seed));
        ASSERT_EQ(truth.size(), 10u);
        const RunResult r = runTurbinectl(
            {"-D", "sim:seq-echo=0,seed=" + seed + "," + c.faults, "sp", "print", "all"});
        for (const std::string& line : outputLines(r.out))
            EXPECT_NE(std::find(truth.begin(), truth.end(), line), truth.end())
                << "seed " << seed << " " << c.faults << ": " << line;
        if (r.status == 0)
            EXPECT_EQ(outputLines(r.out), truth) << "seed " << seed << " " << c.faults;
        else
            EXPECT_NE(r.err.find("turbinectl: "), std::string::npos) << r.err;
    }
}

// "G,3,1,2,3,\n" -> "G,3,2,3,4,\n": a file that changes every element.
std::string eachValuePlusOne(const std::string& printLine) {
    std::string out = printLine.substr(0, 2);
    size_t at = printLine.find(',', 2) + 1;
    out += printLine.substr(2, at - 2);  // the count
    while (at < printLine.size() && printLine[at] != '\n') {
        const size_t comma = printLine.find(',', at);
        out += std::to_string(std::stoi(printLine.substr(at, comma - at)) + 1) + ",";
        at = comma + 1;
    }
    return out + "\n";
}

// Restoring under late replies and lost requests: a late answer to one
// element write must not count as the answer to the next, and where nothing
// tells them apart (an inverter that does not return sequence numbers) the
// read-back must; either every element reaches the turbine or the load is
// not reported as done, and says so.
TEST(SetpointBackupIntegrity, ALoadReportedAsDoneLeftEveryValueOnTheTurbine) {
    const RunResult table = runTurbinectl({"-D", "sim:seed=1", "sp", "print", "G"});
    ASSERT_EQ(table.out.substr(0, 2), "G,");
    const std::string changed = eachValuePlusOne(table.out);
    const std::string file = writeTempFile("g.csv", changed);

    // The site keeps what the load left in a state file, and the read-back
    // runs without faults, so it sees exactly what the turbine holds.
    for (const char* seed : {"1", "2", "3"}) {
        for (const char* echo : {"seq-echo=1", "seq-echo=0"}) {
            const std::string state = writeTempFile("g.state", "");
            std::remove(state.c_str());
            const std::string faults = std::string("sim:seed=") + seed +
                                       ",late=0.3,late-ms=2500,loss-up=0.15," + echo +
                                       ",state=" + state;
            const RunResult load = runTurbinectl({"-D", faults, "sp", "read", file});
            const RunResult back =
                runTurbinectl({"-D", "sim:seed=1,state=" + state, "sp", "print", "G"});
            if (load.out.find("+ setpoints loaded\n") != std::string::npos) {
                EXPECT_EQ(load.status, 0) << seed << echo;
                EXPECT_EQ(back.out, changed) << seed << echo;
            } else {
                // A load that did not finish must say so rather than claim success.
                EXPECT_EQ(load.status, 2) << seed << echo;
                EXPECT_NE(load.err.find("turbinectl: setpoint file " + file + " not loaded: "),
                          std::string::npos)
                    << seed << echo << load.err;
            }
        }
    }
}

// An inverter whose replies do not carry the request's sequence number is
// still understood, matched by request code, and the run says so once --
// also when the run's first request goes out with sequence 0, which such an
// inverter's replies carry too.
TEST(SetpointBackupIntegrity, AnInverterThatDoesNotReturnTheSequenceIsStillRead) {
    const std::string expected = faultFreeBackup("1");
    for (const char* first : {"0", "37"}) {
        const RunResult r = runTurbinectl({"-D", "sim:seq-echo=0", "sp", "print", "all"}, "",
                                          {{"TURBINECTL_FIRST_SEQUENCE", first}});
        EXPECT_EQ(r.status, 0) << "first sequence " << first;
        EXPECT_EQ(r.out, expected) << "first sequence " << first;
        EXPECT_EQ(r.err,
                  "turbinectl: turbine 101 does not return the request's sequence number in its "
                  "replies; matching them by request code only\n")
            << "first sequence " << first;
    }
}
