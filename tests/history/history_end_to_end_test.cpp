// history end to end: the built program exports a history the test wrote,
// as CSV and as JSON lines, and refuses what it cannot read by name.
#include <gtest/gtest.h>

#include <regex>

#include "core/csv_line.h"
#include "history/watch_history_rows.h"
#include "history_fixture.h"
#include "monitor/status_fixture.h"
#include "support/json_schema_check.h"
#include "watch/watch_row.h"

namespace {

// Two rounds of turbines 1 and 2, turbine 2's second poll failed, and the
// anemometer in the first round.
std::string smallHistory(const std::string& name) {
    const std::string path = freshHistoryFolder(name) + "/history.sqlite";
    auto writer = openWriter(path);
    HistoryRound first{
        kNoon, {turbineRow(1, 760, 120.5, "Running"), turbineRow(2, 150, 119.75, "Waiting")}, {}};
    first.rows.push_back(HistoryRow{"anemometer", true, "", {{"anem_count_mean", 12.5}}});
    EXPECT_EQ(writer->writeRound(first), "");
    EXPECT_EQ(writer->writeRound({kNoon + 10,
                                  {turbineRow(1, 780, 120.25, "Running"),
                                   failedRow(2, "no answer from the inverter, \"TURBINE-2\"")},
                                  {}}),
              "");
    return path;
}

std::string withoutHostTime(const std::string& text) {
    return std::regex_replace(text, std::regex(R"("host_time":"[0-9TZ:-]+",)"), "");
}

}  // namespace

TEST(HistoryEndToEnd, CsvRowsCarryWatchColumnNames) {
    const std::string path = smallHistory("csv");
    RunResult r = runTurbinectl({"history", "--history", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "host_time,turbine,ok,inverter,state,line1_v,power_w,anem_count_mean,reason\r\n"
        "2026-12-14T12:00:00Z,1,1,101,Running,120.5,760,,\r\n"
        "2026-12-14T12:00:00Z,2,1,102,Waiting,119.75,150,,\r\n"
        "2026-12-14T12:00:00Z,anemometer,1,,,,,12.5,\r\n"
        "2026-12-14T12:00:10Z,1,1,101,Running,120.25,780,,\r\n"
        "2026-12-14T12:00:10Z,2,0,,,,,,\"no answer from the inverter, \"\"TURBINE-2\"\"\"\r\n");

    r = runTurbinectl({"history", "--history", path, "--turbine", "1", "--fields",
                       "power_w,line1_v", "--from", "2026-12-14T12:00:05Z", "--to",
                       "2026-12-14T12:00:10Z", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "host_time,turbine,ok,power_w,line1_v\r\n"
              "2026-12-14T12:00:10Z,1,1,780,120.25\r\n");
}

TEST(HistoryEndToEnd, JsonLinesAreHistoryRecords) {
    const std::string path = smallHistory("json");
    const std::string expected =
        "{\"command\":\"history\",\"turbine\":101,\"ok\":true,\"time\":\"2026-12-14T12:00:00Z\","
        "\"step\":\"raw\",\"node\":1,\"device\":\"1\",\"answered\":1,\"power_w\":760}\n"
        "{\"command\":\"history\",\"turbine\":0,\"ok\":true,\"time\":\"2026-12-14T12:00:00Z\","
        "\"step\":\"raw\",\"node\":null,\"device\":\"anemometer\",\"answered\":1,\"power_w\":null}"
        "\n"
        "{\"command\":\"history\",\"turbine\":101,\"ok\":true,\"time\":\"2026-12-14T12:00:10Z\","
        "\"step\":\"raw\",\"node\":1,\"device\":\"1\",\"answered\":1,\"power_w\":780}\n";
    // Both ways of asking for JSON: the command's word and the run's option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"history", "--history", path, "--fields", "inverter,power_w",
                                   "--json"},
          std::vector<std::string>{"--json", "history", "--history", path, "--fields",
                                   "inverter,power_w"}}) {
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string out = withoutHostTime(r.out);
        // The turbine 2 rows and the inverter field make the lines long: the
        // lines of turbine 1 and the anemometer are checked whole.
        std::string kept;
        for (const std::string& line : outputLines(out))
            if (line.find("\"device\":\"2\"") == std::string::npos)
                kept += std::regex_replace(line, std::regex(R"("inverter":[0-9a-z]+,)"), "") + "\n";
        EXPECT_EQ(kept, expected);
        EXPECT_NE(out.find("\"device\":\"2\",\"answered\":0,\"inverter\":null,\"power_w\":null}"),
                  std::string::npos)
            << out;
    }
    // Every line follows the schema in docs.
    const std::vector<std::string> lines =
        outputLines(runTurbinectl({"history", "--history", path, "--json"}).out);
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(linesFailingTheSchema(lines), 0);
}

TEST(HistoryEndToEnd, TheDailyEnergyIsADayALine) {
    const std::string path = freshHistoryFolder("daily") + "/history.sqlite";
    {
        auto writer = openWriter(path);
        for (const auto& [time, wh] :
             {std::pair{kNoon, 1000}, {kNoon + 3600, 1400}, {kNoon + 86400, 2100}})
            ASSERT_EQ(writer->writeRound(
                          {time, {HistoryRow{"3", true, "", {{"energy_wh", int64_t{wh}}}}}, {}}),
                      "");
    }
    const RunResult r = runTurbinectl({"history", "--history", path, "--daily"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "day,turbine,energy_wh,produced_wh\r\n"
              "2026-12-14,3,1400,400\r\n"
              "2026-12-15,3,2100,700\r\n");
    const RunResult json = runTurbinectl({"history", "--history", path, "--daily", "--json"});
    const std::vector<std::string> days = outputLines(json.out);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_NE(days[1].find(",\"ok\":true,\"day\":\"2026-12-15\",\"node\":3,\"device\":\"3\","
                           "\"energy_wh\":2100,\"produced_wh\":700}"),
              std::string::npos)
        << days[1];
    EXPECT_EQ(linesFailingTheSchema(days), 0);
}

TEST(HistoryEndToEnd, WhatCannotBeReadIsNamedWithExitStatus2) {
    const std::string path = smallHistory("refusals");
    const std::string folder = path.substr(0, path.rfind('/'));
    struct Case {
        std::vector<std::string> words;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"--fields", "power_w,powr_w"}, path + " has no field 'powr_w'"},
        {{"--from", "2026-13-01T00:00:00Z"},
         "history --from cannot read the time '2026-13-01T00:00:00Z' (2026-12-31T10:00:00Z, "
         "2026-12-31, now, or -30s, -15m, -2h, -7d)"},
        {{"--to", "-2w"},
         "history --to cannot read the time '-2w' (2026-12-31T10:00:00Z, 2026-12-31, now, or -30s, "
         "-15m, -2h, -7d)"},
        {{"--from", "now", "--to", "-1h"},
         "history --from is after --to: nothing lies between them"},
        {{"--turbine", "0"},
         "history --turbine needs k of TURBINE-k (1 and up) or anemometer, not '0'"},
        {{"--turbine", "9"}, path + " holds no rows of turbine 9"},
        {{"--csv", "--json"},
         "history takes --csv or --json, not both (history [--history FILE] [--from T] [--to T] "
         "[--turbine N] [--fields F,G] [--daily] [--csv|--json])"},
        {{"--history", folder + "/none.sqlite"}, "no history at " + folder + "/none.sqlite"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"history", "--history", path};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_EQ(r.out, "") << c.reason;
        EXPECT_EQ(r.err, "turbinectl: " + c.reason + "\n");
    }
}

TEST(HistoryEndToEnd, TheDefaultFileIsTheServiceStateDirectoryOrTheUsersState) {
    const std::string path = smallHistory("default");
    const std::string folder = path.substr(0, path.rfind('/'));
    RunResult r =
        runTurbinectl({"history", "--fields", "power_w"}, "", {{"STATE_DIRECTORY", folder}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(outputLines(r.out).size(), 6u);
    r = runTurbinectl({"history"}, "", {{"STATE_DIRECTORY", ""}, {"XDG_STATE_HOME", folder}});
    EXPECT_EQ(r.err, "turbinectl: no history at " + folder + "/turbinectl/history.sqlite\n");
    EXPECT_EQ(r.status, 2);
}

// The rows the monitor will hand the history come from watch's polls: their
// columns are watch --csv's, and what watch writes is what comes back.
TEST(HistoryEndToEnd, WatchPollsComeBackUnderTheirCsvColumns) {
    const std::string path = freshHistoryFolder("watch") + "/history.sqlite";
    WatchPoll poll;
    poll.hostTime = kNoon;
    poll.node = 2;
    poll.answered = true;
    const StatusFixture status = sampleStatus(310);
    poll.reply = status.reply();
    WatchPoll silent;
    silent.hostTime = kNoon;
    silent.node = 3;
    silent.reason = "no answer";
    ASSERT_EQ(
        openWriter(path)->writeRound({kNoon, {watchHistoryRow(poll), watchHistoryRow(silent)}, {}}),
        "");

    const RunResult r = runTurbinectl({"history", "--history", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = outputLines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> watchHeader = watchCsvHeader();
    std::string header;
    for (const std::string& column : watchHeader) header += (header.empty() ? "" : ",") + column;
    EXPECT_EQ(lines[0] + "\n", header + "\r\n") << "the history has every field of a watch row";
    const std::string logRow = csvLine(watchCsvRow(watchRow(poll)));
    // The version columns: the log keeps its numbers (3.1), the history the
    // record's text (3.10); every other column is the same.
    EXPECT_EQ(lines[1] + "\n", std::regex_replace(logRow, std::regex(",3\\.1,"), ",3.10,"));
}
