// The poll loop in process against the simulated site on virtual time: what
// reaches the history, the board and standard error.
#include "service/monitor_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "history/history_reader.h"
#include "history/history_table.h"
#include "link/connection.h"
#include "support/program_runner.h"
#include "support/test_session.h"

namespace {

// A fresh folder of the test's own, with the module cache in it.
std::string freshFolder(const std::string& name) {
    const std::string marker = writeTempFile(name + ".marker", "");
    const std::string folder = marker.substr(0, marker.rfind('/')) + "/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    return folder;
}

// One run of the monitor on an in-process site of its own, as the program
// entry connects it.
struct MonitorOnSite {
    MonitorOnSite(const std::string& simOptions, const std::string& historyPath,
                  MonitorSettings settings) {
        EXPECT_TRUE(connectDevice(run.session.link, ("sim:" + simOptions).c_str(), 0));
        run.session.choosesTurbineModules = true;
        HistoryWriter::Opening opening = HistoryWriter::open(historyPath);
        EXPECT_TRUE(opening.writer) << opening.reason;
        history = std::move(opening.writer);
        MonitorSinks sinks{history.get(), nullptr, &board, nullptr};
        tally = runMonitor(run.context, settings, sinks);
        snapshot = board.current();
        run.session.link.drop();
    }
    TestRun run;
    std::unique_ptr<HistoryWriter> history;
    SnapshotBoard board;
    MonitorTally tally;
    SiteSnapshot snapshot;
};

MonitorSettings rounds(long count) {
    MonitorSettings settings;
    settings.rounds = count;
    return settings;
}

std::vector<HistoryTableRow> historyRows(const std::string& path) {
    HistoryReader::Opening opening = HistoryReader::open(path);
    EXPECT_TRUE(opening.reader) << opening.reason;
    if (!opening.reader) return {};
    const HistoryTable table = readHistoryTable(*opening.reader, HistoryQuery{});
    EXPECT_EQ(table.fault, "");
    return table.rows;
}

std::vector<int64_t> eventIndexes(const SiteSnapshot& snapshot, uint32_t node) {
    std::vector<int64_t> out;
    for (const EventView& event : snapshot.events)
        if (event.node == node) out.push_back(event.index);
    return out;
}

TEST(MonitorLoop, EveryRoundOfEveryTurbineIsKeptAndASilentOneIsMarked) {
    const std::string path = freshFolder("every-round") + "/history.sqlite";
    MonitorSettings settings = rounds(3);
    settings.linkEvery = 2;  // rounds 1 and 3
    MonitorOnSite monitor("turbines=3,silent-turbines=4,virtual-time=1", path, settings);
    const MonitorTally& tally = monitor.tally;
    EXPECT_EQ(tally.fault, "");
    EXPECT_EQ(tally.rounds, 3);
    EXPECT_EQ(tally.polls, 12);  // three turbines and the anemometer
    EXPECT_EQ(tally.failures, 3);

    // A row a device a round, turbine 2's failed with its reason.
    std::map<std::string, std::vector<bool>> answered;
    std::set<int64_t> times;
    for (const HistoryTableRow& row : historyRows(path)) {
        answered[row.device].push_back(std::get<int64_t>(row.values.at(0)) == 1);
        times.insert(row.time);
    }
    EXPECT_EQ(times.size(), 3u);
    EXPECT_EQ(answered["1"], (std::vector<bool>{true, true, true}));
    EXPECT_EQ(answered["2"], (std::vector<bool>{false, false, false}));
    EXPECT_EQ(answered["3"], (std::vector<bool>{true, true, true}));
    EXPECT_EQ(answered["anemometer"], (std::vector<bool>{true, true, true}));

    const SiteSnapshot& snapshot = monitor.snapshot;
    EXPECT_EQ(snapshot.round, 3);
    EXPECT_EQ(snapshot.roundTime, *times.rbegin());
    ASSERT_EQ(snapshot.turbines.size(), 3u);
    EXPECT_TRUE(snapshot.turbines[0].reachable);
    EXPECT_EQ(snapshot.turbines[0].address, 101u);
    EXPECT_EQ(snapshot.turbines[0].lastRecord.command, "watch");
    EXPECT_EQ(snapshot.turbines[0].linkVerdict, "good");
    EXPECT_FALSE(snapshot.turbines[1].reachable);
    EXPECT_NE(snapshot.turbines[1].lastReason.find("no answer"), std::string::npos)
        << snapshot.turbines[1].lastReason;
    EXPECT_NE(snapshot.turbines[1].linkVerdict, "good");
    EXPECT_FALSE(snapshot.turbines[1].linkFigures.empty());
    EXPECT_TRUE(snapshot.anemometer.present && snapshot.anemometer.reachable);
    EXPECT_EQ(snapshot.roundRecords.size(), 3u);
    EXPECT_EQ(snapshot.counters.polls, 12);
    EXPECT_EQ(snapshot.counters.failed, 3);
    EXPECT_TRUE(monitor.board.closed());
}

TEST(MonitorLoop, EventsAreReadOnlyAfterTheMarkTheHistoryKeeps) {
    const std::string path = freshFolder("event-marks") + "/history.sqlite";
    const std::string site = "turbines=2,anemometer=0,virtual-time=1";
    {
        // No mark yet: the newest five of the twelve each simulated inverter logged.
        MonitorOnSite first(site, path, rounds(2));
        EXPECT_EQ(eventIndexes(first.snapshot, 1), (std::vector<int64_t>{8, 9, 10, 11, 12}));
        EXPECT_EQ(eventIndexes(first.snapshot, 2), (std::vector<int64_t>{8, 9, 10, 11, 12}));
        EXPECT_EQ(first.history->lastEventIndex("1"), 12);
        EXPECT_EQ(first.snapshot.events.front().record.command, "inv event");
    }
    {
        // The next run starts from the marks: nothing is read again.
        MonitorOnSite second(site, path, rounds(1));
        EXPECT_TRUE(second.snapshot.events.empty());
        // A mark further back, as an earlier run would have left it.
        HistoryRound round;
        round.time = second.snapshot.roundTime + 1;
        round.eventMarks = {{"1", 9}};
        EXPECT_EQ(second.history->writeRound(round), "");
    }
    MonitorOnSite third(site, path, rounds(1));
    EXPECT_EQ(eventIndexes(third.snapshot, 1), (std::vector<int64_t>{10, 11, 12}));
    EXPECT_TRUE(eventIndexes(third.snapshot, 2).empty());
    EXPECT_EQ(third.history->lastEventIndex("1"), 12);
}

TEST(MonitorLoop, RoundsKeepToThePlanAndAnOverrunIsReportedNotStacked) {
    const std::string folder = freshFolder("steady");
    // A slow radio (200 ms a hop): a round of two turbines takes over a second.
    MonitorSettings settings = rounds(5);
    settings.eventsEvery = 0;
    settings.linkEvery = 0;
    const std::string slowSite = "turbines=2,anemometer=0,hop=200,virtual-time=1";
    {
        MonitorOnSite steady(slowSite, folder + "/steady.sqlite", settings);
        EXPECT_EQ(steady.tally.overruns, 0);
        std::set<int64_t> times;
        for (const HistoryTableRow& row : historyRows(folder + "/steady.sqlite"))
            times.insert(row.time);
        ASSERT_EQ(times.size(), 5u);
        // Round k starts at the start plus k intervals, however long each
        // took: four intervals from the first round's end to the last's
        // (rounds that waited out the interval after they ended would be
        // four round lengths later).
        EXPECT_LE(*times.rbegin() - *times.begin(), 41);
        EXPECT_GE(*times.rbegin() - *times.begin(), 39);
    }
    settings.intervalMs = 500;
    testing::internal::CaptureStderr();
    MonitorOnSite late(slowSite, folder + "/late.sqlite", settings);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(late.tally.rounds, 5);
    EXPECT_EQ(late.tally.overruns, 5);
    // One line per overrun, naming its round.
    size_t lines = 0;
    for (size_t at = 0; (at = err.find("turbinectl: monitor round ", at)) != std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(lines, 5u) << err;
    EXPECT_NE(err.find("turbinectl: monitor round 5 took "), std::string::npos) << err;
    EXPECT_NE(err.find(" s, longer than the interval of 0.5 s; the next round starts now\n"),
              std::string::npos)
        << err;
}

TEST(MonitorLoop, OverrunTextSaysSecondsInTheirShortestForm) {
    EXPECT_EQ(overrunText(7, 12500, 10000),
              "monitor round 7 took 12.5 s, longer than the interval of 10 s; the next round "
              "starts now");
    EXPECT_EQ(overrunText(1, 61, 50),
              "monitor round 1 took 0.061 s, longer than the interval of 0.05 s; the next round "
              "starts now");
}

}  // namespace
