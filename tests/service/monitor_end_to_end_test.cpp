// monitor end to end: the built program against the simulated site, in
// process on virtual time and over turbinectl-sim's pseudo-terminal, with a
// real mosquitto broker and a notification socket of the test's own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/utc_time_text.h"
#include "fleet/broker_fixture.h"
#include "history/history_reader.h"
#include "history/history_schema.h"
#include "history/history_table.h"
#include "history/sqlite_database.h"
#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;

std::string freshFolder(const std::string& name) {
    const std::string marker = writeTempFile(name + ".marker", "");
    const std::string folder = marker.substr(0, marker.rfind('/')) + "/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The rounds' times of the history, and its rows' devices and ok by round.
struct KeptRounds {
    std::vector<int64_t> times;
    std::vector<std::string> rows;  // "time device ok"
};
KeptRounds keptRounds(const std::string& path) {
    KeptRounds kept;
    HistoryReader::Opening opening = HistoryReader::open(path);
    EXPECT_TRUE(opening.reader) << opening.reason;
    if (!opening.reader) return kept;
    const HistoryTable table = readHistoryTable(*opening.reader, HistoryQuery{});
    std::set<int64_t> times;
    for (const HistoryTableRow& row : table.rows) {
        times.insert(row.time);
        kept.rows.push_back(std::to_string(row.time) + " " + row.device + " " +
                            std::to_string(std::get<int64_t>(row.values.at(0))));
    }
    kept.times.assign(times.begin(), times.end());
    return kept;
}

std::vector<std::string> payloadsOn(const std::vector<ReceivedMessage>& all,
                                    const std::string& topic) {
    std::vector<std::string> out;
    for (const ReceivedMessage& m : all)
        if (m.topic == topic) out.push_back(m.payload);
    return out;
}

// A datagram socket of the test's own at an abstract name ("@..."), as
// systemd's notify socket; -1 when it cannot be bound.
int boundNotifySocket(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(MonitorProgram, TellsTheServiceManagerEachRoundInOneDatagram) {
    const std::string folder = freshFolder("notify");
    const std::string name = "@turbinectl-monitor-test-" + std::to_string(getpid());
    const int fd = boundNotifySocket(name);
    ASSERT_GE(fd, 0);

    const std::string device = "sim:turbines=3,silent-turbines=4,virtual-time=1";
    const RunResult run =
        runTurbinectl({"-D", device, "monitor", "--count", "3", "--history", folder + "/h.sqlite"},
                      "", {{"NOTIFY_SOCKET", name}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("turbinectl: monitor ended after 3 rounds: 12 polls, 9 answers, 3 "
                           "failures, "),
              std::string::npos)
        << run.err;

    const KeptRounds kept = keptRounds(folder + "/h.sqlite");
    ASSERT_EQ(kept.times.size(), 3u);
    std::vector<std::string> expected;
    for (size_t r = 0; r < kept.times.size(); ++r)
        expected.push_back(std::string(r == 0 ? "READY=1\n" : "") +
                           "STATUS=2 of 3 turbines reachable; round " + std::to_string(r + 1) +
                           " ended " + isoUtcText(kept.times[r]) + "; adapter " + device +
                           "\nWATCHDOG=1");
    expected.push_back("STOPPING=1");
    std::vector<std::string> got;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        got.emplace_back(buffer, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(got, expected);
}

// A history of an older layout is brought up to date before the first round,
// the service manager told first to wait for it rather than count it against
// the start's timeout.
TEST(MonitorProgram, AsksTheServiceManagerToWaitWhileAnOlderHistoryIsBroughtUpToDate) {
    const std::string folder = freshFolder("older-layout");
    const std::string path = folder + "/h.sqlite";
    {
        SqliteDatabase::Opening db = SqliteDatabase::open(path, SqliteDatabase::Access::ReadWrite);
        ASSERT_TRUE(db.database) << db.reason;
        ASSERT_TRUE(migrateHistorySchema(*db.database, historySchemaSteps().first(1)).ready);
        ASSERT_TRUE(db.database->execute(
            "INSERT INTO series (device, field) VALUES ('1', 'ok');"
            "INSERT INTO raw (series, time, value) VALUES (1, 1797249600, 1);"));
    }
    const std::string name = "@turbinectl-monitor-layout-" + std::to_string(getpid());
    const int fd = boundNotifySocket(name);
    ASSERT_GE(fd, 0);
    const RunResult run = runTurbinectl(
        {"-D", "sim:turbines=1,virtual-time=1", "monitor", "--count", "1", "--history", path}, "",
        {{"NOTIFY_SOCKET", name}});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string words = "bringing " + path + " from history layout version 1 to " +
                              std::to_string(currentHistorySchemaVersion());
    EXPECT_EQ(run.err.find("turbinectl: monitor is " + words + " first\n"), 0u) << run.err;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    close(fd);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
              "STATUS=" + words + "\nEXTEND_TIMEOUT_USEC=3600000000");
    // The round before and the monitor's own are both there.
    EXPECT_EQ(keptRounds(path).times.size(), 2u);
}

// SIGTERM while a round waits for the silent turbine: the round is dropped,
// the rounds before stay whole, the broker hears every device go offline,
// and the service ends with 0.
TEST(MonitorProgram, SigtermMidRoundKeepsTheHistoryWholeAndSaysOffline) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0) << "mosquitto did not start";
    BrokerSubscriber live(broker.port(), "#");
    ASSERT_TRUE(live.waitSubscribed(20s));
    SimServer sim({"turbines=3", "silent-turbines=4"});
    ASSERT_TRUE(sim.ok());
    const std::string path = freshFolder("sigterm") + "/h.sqlite";
    // -d500: the silent turbine costs four attempts of 500 ms a round.
    BackgroundRun run({"-D", sim.devicePath(), "-d500", "monitor", "-n", "0.5", "--history", path,
                       "--link-every", "0", "--mqtt", broker.address(), "--topic", "site-t",
                       "--client-id", "mon-t", "--ha-discovery"});
    // Turbine 1 answered in round 2: round 1 is written, and round 2 waits
    // for the silent turbine 2.
    ASSERT_TRUE(live.waitFor(60s, [](const std::vector<ReceivedMessage>& m) {
        for (const std::string& payload : payloadsOn(m, "site-t/1/status"))
            if (payload.find("\"round\":2") != std::string::npos) return true;
        return false;
    })) << run.err();
    run.kill(SIGTERM);
    EXPECT_EQ(run.wait(30s), 0) << run.err();
    EXPECT_EQ(run.out(), "");
    const std::string err = run.err();
    EXPECT_NE(err.find("turbinectl: monitor ended by SIGTERM after "), std::string::npos) << err;
    EXPECT_EQ(err.find("interrupted by"), std::string::npos) << err;

    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        const auto states = payloadsOn(m, "site-t/poller/mon-t/state");
        return !states.empty() && states.back() == "offline";
    }));
    const std::vector<ReceivedMessage> got = live.messages();
    for (const std::string node : {"1", "2", "3", "anemometer"}) {
        const auto said = payloadsOn(got, "site-t/" + node + "/availability");
        ASSERT_FALSE(said.empty()) << node;
        EXPECT_EQ(said.back(), "offline") << node;
    }
    EXPECT_EQ(payloadsOn(got, "site-t/2/availability").front(), "offline");

    {
        SqliteDatabase::Opening file = SqliteDatabase::open(path, SqliteDatabase::Access::ReadOnly);
        ASSERT_TRUE(file.database) << file.reason;
        EXPECT_EQ(std::get<std::string>(file.database->single("PRAGMA integrity_check")), "ok");
    }
    // Whole rounds only: round 1 with its four rows; round 2, whose turbine
    // 1 the broker heard, is not kept.
    const KeptRounds kept = keptRounds(path);
    EXPECT_EQ(kept.times.size(), 1u);
    EXPECT_EQ(kept.rows.size(), 4u);
    EXPECT_EQ(payloadsOn(got, "site-t/1/status").size(), 2u);
}

TEST(MonitorProgram, TwoSitesPublishIntoOneBrokerUnderTheirOwnPrefixes) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0);
    BrokerSubscriber live(broker.port(), "#");
    ASSERT_TRUE(live.waitSubscribed(20s));
    const std::string folder = freshFolder("two-sites");
    BackgroundRun siteA({"-D", "sim:turbines=2,virtual-time=1", "monitor", "--count", "2",
                         "--history", folder + "/a.sqlite", "--mqtt", broker.address(), "--topic",
                         "wind/site-a", "--client-id", "mon-a"});
    BackgroundRun siteB({"-D", "sim:turbines=3,seed=7,virtual-time=1", "monitor", "--count", "2",
                         "--history", folder + "/b.sqlite", "--mqtt", broker.address(), "--topic",
                         "wind/site-b", "--client-id", "mon-b"});
    EXPECT_EQ(siteA.wait(60s), 0) << siteA.err();
    EXPECT_EQ(siteB.wait(60s), 0) << siteB.err();
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return payloadsOn(m, "wind/site-a/poller/mon-a/state").size() == 2 &&
               payloadsOn(m, "wind/site-b/poller/mon-b/state").size() == 2;
    }));
    const std::vector<ReceivedMessage> got = live.messages();
    for (const std::string topic :
         {"wind/site-a/1/status", "wind/site-a/2/status", "wind/site-a/anemometer/status",
          "wind/site-b/1/status", "wind/site-b/2/status", "wind/site-b/3/status"})
        EXPECT_EQ(payloadsOn(got, topic).size(), 2u) << topic;
    EXPECT_TRUE(payloadsOn(got, "wind/site-a/3/status").empty());
}

}  // namespace
