// watch end to end: the built program polls the simulated site's turbines and
// writes its table, its CSV file and its summary.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

using CsvRow = std::vector<std::string>;

// A small RFC 4180 reader: quoted fields may hold commas, doubled quotes and
// line ends; every record ends with CRLF.  A record cut short (no CRLF at the
// end of the text, or an open quote) fails the test.
std::vector<CsvRow> readCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "the file ends inside a quoted field";
    EXPECT_TRUE(row.empty() && field.empty()) << "the file ends inside a row";
    return rows;
}

// The empty file watch writes into: a fresh path in the test folder.
std::string emptyCsvPath(const std::string& name) {
    return writeTempFile(name, "");
}

size_t columnOf(const CsvRow& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// Every row as wide as the header; ok is 1 with no reason or 0 with one.  A
// turbine's answer fills power_w, the anemometer's anem_count_mean.
void expectWellFormedRows(const std::vector<CsvRow>& rows) {
    ASSERT_FALSE(rows.empty());
    const CsvRow& header = rows[0];
    const size_t ok = columnOf(header, "ok");
    const size_t reason = columnOf(header, "reason");
    const size_t turbine = columnOf(header, "turbine");
    const size_t power = columnOf(header, "power_w");
    for (size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), header.size()) << "row " << r;
        const size_t value =
            rows[r][turbine] == "anemometer" ? columnOf(header, "anem_count_mean") : power;
        if (rows[r][ok] == "1") {
            EXPECT_TRUE(rows[r][reason].empty()) << "row " << r;
            EXPECT_FALSE(rows[r][value].empty()) << "row " << r;
        } else {
            EXPECT_EQ(rows[r][ok], "0") << "row " << r;
            EXPECT_FALSE(rows[r][reason].empty()) << "row " << r;
            EXPECT_TRUE(rows[r][value].empty()) << "row " << r;
        }
    }
}

TEST(WatchCommand, PollsEveryDiscoveredTurbineEachRoundIntoTableAndCsv) {
    const std::string csv = emptyCsvPath("all.csv");
    const RunResult run = runTurbinectl(
        {"-D", "sim:turbines=3", "watch", "-n", "0", "--count", "5", "all", "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "turbinectl: watch ended after 15 polls: 15 answers, 0 failures\n");

    const std::vector<CsvRow> rows = readCsv(fileText(csv));
    ASSERT_EQ(rows.size(), 16u);
    expectWellFormedRows(rows);
    const CsvRow& header = rows[0];
    EXPECT_EQ(header[0], "host_time");
    const size_t turbine = columnOf(header, "turbine");
    const size_t inverter = columnOf(header, "inverter");
    // Each round asks turbines 1, 2, 3 in that order; turbine k's inverter
    // answers with its own address, 100 + k on this site.
    std::map<std::string, int> rowsPerTurbine;
    for (size_t r = 1; r < rows.size(); ++r) {
        const int k = static_cast<int>((r - 1) % 3) + 1;
        EXPECT_EQ(rows[r][turbine], std::to_string(k)) << "row " << r;
        EXPECT_EQ(rows[r][inverter], std::to_string(100 + k)) << "row " << r;
        EXPECT_EQ(rows[r][columnOf(header, "ok")], "1");
        ++rowsPerTurbine[rows[r][turbine]];
    }
    EXPECT_EQ(rowsPerTurbine.size(), 3u);

    // The table: one header line, then one line per poll.
    std::istringstream table(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].rfind("time", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("power_w"), std::string::npos);
    EXPECT_NE(lines[1].find(" 101 "), std::string::npos) << lines[1];
}

TEST(WatchCommand, FailedPollsGetMarkedRowsAndFailTheRun) {
    const std::string csv = emptyCsvPath("lossy.csv");
    // Status polls keep their 4 attempts whatever -r says, so only heavy loss
    // leaves a turbine unanswered; seed 1 lets node discovery find all three.
    const RunResult run =
        runTurbinectl({"-r1", "-d150", "-D", "sim:turbines=3,loss=0.4,seed=1", "watch", "-n", "0",
                       "--count", "6", "1", "2", "3", "--csv", csv});
    ASSERT_EQ(run.status, 2) << run.err;
    const std::vector<CsvRow> rows = readCsv(fileText(csv));
    ASSERT_EQ(rows.size(), 19u);
    expectWellFormedRows(rows);
    int failures = 0;
    const size_t ok = columnOf(rows[0], "ok");
    for (size_t r = 1; r < rows.size(); ++r) failures += rows[r][ok] == "0";
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, 18);
    EXPECT_NE(run.err.find("after 18 polls: " + std::to_string(18 - failures) + " answers, " +
                           std::to_string(failures) + " failures"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("no answer: "), std::string::npos);
}

// A lossy site: discovery still finds every turbine (a lost answer is asked
// again), and every poll of every round gives its row, answered or marked.
TEST(WatchCommand, LossySiteGivesARowForEveryPollOfEveryTurbine) {
    const std::string csv = emptyCsvPath("lossy-all.csv");
    // A short time-out keeps the lost attempts quick; the run still takes a
    // while under the sanitizers, hence the long limit.
    const RunResult run = runTurbinectl({"-d150", "-D", "sim:turbines=3,loss=0.05,seed=3", "watch",
                                         "-n", "0", "--count", "100", "all", "--csv", csv},
                                        "", {}, 300000);
    const std::vector<CsvRow> rows = readCsv(fileText(csv));
    ASSERT_EQ(rows.size(), 301u) << run.err;
    expectWellFormedRows(rows);
    const size_t turbine = columnOf(rows[0], "turbine");
    const size_t ok = columnOf(rows[0], "ok");
    std::map<std::string, int> rowsPerTurbine;
    int failures = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::string k = std::to_string((r - 1) % 3 + 1);
        // A failed row still says whose poll it was.
        EXPECT_EQ(rows[r][turbine], k) << "row " << r;
        ++rowsPerTurbine[rows[r][turbine]];
        failures += rows[r][ok] == "0";
    }
    EXPECT_EQ(rowsPerTurbine, (std::map<std::string, int>{{"1", 100}, {"2", 100}, {"3", 100}}));
    EXPECT_EQ(run.status, failures ? 2 : 0) << run.err;
    EXPECT_NE(run.err.find("after 300 polls: " + std::to_string(300 - failures) + " answers, " +
                           std::to_string(failures) + " failures"),
              std::string::npos)
        << run.err;
}

TEST(WatchCommand, AppendsUnderTheSameHeaderAndRefusesAnother) {
    const std::string csv = emptyCsvPath("appended.csv");
    const std::vector<std::string> once = {
        "-D", "sim:turbines=2", "watch", "-n", "0", "--count", "1", "all", "--csv", csv};
    ASSERT_EQ(runTurbinectl(once).status, 0);
    ASSERT_EQ(runTurbinectl(once).status, 0);
    const std::vector<CsvRow> rows = readCsv(fileText(csv));
    EXPECT_EQ(rows.size(), 5u);  // one header, two runs of two rows
    expectWellFormedRows(rows);

    const std::string other = writeTempFile("other.csv", "time,value\r\n1,2\r\n");
    const RunResult refused =
        runTurbinectl({"-D", "sim:turbines=2", "watch", "--count", "1", "all", "--csv", other});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind("turbinectl: " + other + " has another header", 0), 0u)
        << refused.err;
    EXPECT_EQ(fileText(other), "time,value\r\n1,2\r\n");

    const std::string missingFolder = csv + ".d/none.csv";
    const RunResult unopened =
        runTurbinectl({"-D", "sim", "watch", "--count", "1", "--csv", missingFolder});
    EXPECT_EQ(unopened.status, 2);
    EXPECT_NE(unopened.err.find(missingFolder), std::string::npos) << unopened.err;
}

TEST(WatchCommand, RefusesTurbinesDiscoveryDoesNotFind) {
    const RunResult run = runTurbinectl({"-D", "sim:turbines=2", "watch", "--count", "1", "3"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "turbinectl: turbine 3 did not answer node discovery (no node TURBINE-3)\n");
}

TEST(WatchCommand, TheAnemometerGetsItsRowAfterTheTurbinesOfEachRound) {
    const std::string csv = emptyCsvPath("anemometer.csv");
    // A stat after the watch shows that the radio target and the interface
    // the anemometer needs were put back.
    const RunResult run =
        runTurbinectl({"-D", "sim:turbines=2"},
                      "watch -n 0 --count 3 all --anemometer --csv " + csv + "\nstat\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "turbinectl: watch ended after 9 polls: 9 answers, 0 failures\n");
    ASSERT_FALSE(outputLines(run.out).empty());
    EXPECT_EQ(outputLines(run.out).back().rfind("STAT: Turb 101;", 0), 0u) << run.out;

    const std::vector<CsvRow> rows = readCsv(fileText(csv));
    ASSERT_EQ(rows.size(), 10u);
    expectWellFormedRows(rows);
    const CsvRow& header = rows[0];
    const size_t turbine = columnOf(header, "turbine");
    const size_t power = columnOf(header, "power_w");
    const size_t mean = columnOf(header, "anem_count_mean");
    const size_t most = columnOf(header, "anem_count_max");
    const size_t stamp = columnOf(header, "anem_time_s");
    EXPECT_LT(power, mean);
    EXPECT_EQ(header.back(), "reason");
    for (size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        if ((r - 1) % 3 < 2) {
            EXPECT_EQ(row[turbine], std::to_string((r - 1) % 3 + 1)) << "row " << r;
            EXPECT_TRUE(row[mean].empty() && row[most].empty()) << "row " << r;
            continue;
        }
        EXPECT_EQ(row[turbine], "anemometer") << "row " << r;
        EXPECT_TRUE(row[power].empty()) << "row " << r;
        // The simulated anemometer counts 80 to 160 a sample, on a clock of today.
        EXPECT_GE(std::stod(row[mean]), 80.0) << "row " << r;
        EXPECT_LE(std::stod(row[mean]), std::stod(row[most])) << "row " << r;
        EXPECT_LE(std::stoi(row[most]), 160) << "row " << r;
        EXPECT_GT(std::stoll(row[stamp]), 1700000000LL) << "row " << r;
    }

    // In the table the anemometer's line follows each round's turbines.
    std::istringstream table(run.out);
    std::vector<std::string> anemometerLines;
    for (std::string line; std::getline(table, line);)
        if (line.find("    anem sample_count ") != std::string::npos)
            anemometerLines.push_back(line);
    EXPECT_EQ(anemometerLines.size(), 3u) << run.out;
}

TEST(WatchCommand, RefusesTheAnemometerWhenDiscoveryDoesNotFindIt) {
    const RunResult run = runTurbinectl(
        {"-D", "sim:turbines=2,anemometer=0", "watch", "--count", "1", "all", "--anemometer"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "turbinectl: the anemometer did not answer node discovery (no node ANEMOMETER)\n");
}

TEST(WatchCommand, CtrlCEndsTheLoopWithASummaryAndWholeRows) {
    const std::string csv = emptyCsvPath("interrupted.csv");
    // The signal comes once the first row stands; -n 0 keeps the loop polling.
    const RunResult run =
        runTurbinectl({"-D", "sim:turbines=3", "watch", "-n", "0", "all", "--csv", csv}, "", {},
                      60000, SignalOnOutput{SIGINT, "\n20"});
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find("turbinectl: watch ended by SIGINT after "), std::string::npos)
        << run.err;
    const std::string text = fileText(csv);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<CsvRow> rows = readCsv(text);
    EXPECT_GE(rows.size(), 2u);
    expectWellFormedRows(rows);
}

TEST(WatchCommand, JsonGivesOneObjectPerPollNamedWatch) {
    const RunResult run = runTurbinectl(
        {"--json", "-D", "sim:turbines=2", "watch", "-n", "0", "--count", "2", "all"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream out(run.out);
    int lines = 0;
    // turbine is the inverter that answered, node the module's k.
    for (std::string line; std::getline(out, line); ++lines) {
        const std::string k = std::to_string(lines % 2 + 1);
        const std::string inverter = std::to_string(101 + lines % 2);
        EXPECT_EQ(line.rfind("{\"command\":\"watch\",\"turbine\":" + inverter + ",", 0), 0u)
            << line;
        EXPECT_NE(line.find("\"ok\":true,\"node\":" + k + ",\"inverter\":" + inverter + ","),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(lines, 4);
}

}  // namespace
