// watch --mqtt end to end: the built program polls the simulated site and
// publishes to a real mosquitto broker on loopback, read back by a subscriber.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fleet/broker_fixture.h"
#include "support/json_schema_check.h"
#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::vector<ReceivedMessage> onTopic(const std::vector<ReceivedMessage>& all,
                                     const std::string& topic) {
    std::vector<ReceivedMessage> out;
    for (const ReceivedMessage& m : all)
        if (m.topic == topic) out.push_back(m);
    return out;
}

// (node, round) of every status message that parses, from `prefix`.
std::set<std::pair<int, int>> pollsSeen(const std::vector<ReceivedMessage>& all,
                                        const std::string& prefix) {
    std::set<std::pair<int, int>> seen;
    for (const ReceivedMessage& m : all) {
        if (m.topic.rfind(prefix + "/", 0) != 0 || m.topic.find("/status") == std::string::npos)
            continue;
        const Json object = Json::parse(m.payload, nullptr, false);
        if (object.is_discarded() || !object.contains("round")) continue;
        seen.insert({object["node"].get<int>(), object["round"].get<int>()});
    }
    return seen;
}

std::set<std::pair<int, int>> everyPoll(int turbines, int rounds) {
    std::set<std::pair<int, int>> all;
    for (int k = 1; k <= turbines; ++k)
        for (int r = 1; r <= rounds; ++r) all.insert({k, r});
    return all;
}

}  // namespace

TEST(WatchMqtt, EveryPollIsPublishedAsItsJsonObjectAndTheLastIsRetained) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0) << "mosquitto did not start (" << TURBINECTL_MOSQUITTO_BROKER
                                << ")";
    BrokerSubscriber live(broker.port(), "site/#");
    ASSERT_TRUE(live.waitSubscribed(20s));

    const std::string csv = writeTempFile("mqtt-watch.csv", "");
    const RunResult plain = runTurbinectl(
        {"--json", "-D", "sim:turbines=3", "watch", "-n", "0.2", "--count", "4", "all"});
    const RunResult run =
        runTurbinectl({"--json", "-D", "sim:turbines=3", "watch", "-n", "0.2", "--count", "4",
                       "all", "--mqtt", broker.address(), "--topic", "site", "--client-id", "ws1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The watch's own output and summary are what they are without --mqtt.
    EXPECT_EQ(run.err, "turbinectl: watch ended after 12 polls: 12 answers, 0 failures\n");
    EXPECT_EQ(lines(run.out).size(), lines(plain.out).size());

    // The run ended after the broker acknowledged every message, so they are
    // all on their way; the subscriber gets them within the wait.
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return onTopic(m, "site/3/status").size() >= 4 &&
               !onTopic(m, "site/poller/ws1/state").empty() &&
               onTopic(m, "site/poller/ws1/state").back().payload == "offline";
    }));
    const std::vector<ReceivedMessage> got = live.messages();

    // One message per poll per turbine, each the --json object of the same
    // poll with its round added (host_time is read apart: the two are taken
    // at the poll and at the write, which may fall in different seconds).
    std::map<std::pair<int, int>, Json> stdoutObjects;
    int index = 0;
    for (const std::string& line : lines(run.out)) {
        Json object = Json::parse(line);
        object.erase("host_time");
        stdoutObjects[{object["node"].get<int>(), index / 3 + 1}] = object;
        ++index;
    }
    std::vector<std::string> payloads;
    for (int k = 1; k <= 3; ++k) {
        const auto messages = onTopic(got, "site/" + std::to_string(k) + "/status");
        ASSERT_EQ(messages.size(), 4u) << "turbine " << k;
        for (const ReceivedMessage& m : messages) payloads.push_back(m.payload);
        for (int r = 1; r <= 4; ++r) {
            const ReceivedMessage& m = messages[r - 1];
            Json object = Json::parse(m.payload, nullptr, false);
            ASSERT_FALSE(object.is_discarded()) << m.payload;
            EXPECT_EQ(object["command"], "watch");
            // The topic names the turbine by k, as the object's node does;
            // its turbine is the inverter behind the module (100 + k on this site).
            EXPECT_EQ(object["node"], k);
            EXPECT_EQ(object["turbine"], 100 + k);
            EXPECT_EQ(object["ok"], true);
            EXPECT_EQ(object["round"], r);
            EXPECT_TRUE(object["host_time"].is_string());
            object.erase("round");
            object.erase("host_time");
            const Json& written = stdoutObjects[std::make_pair(k, r)];
            EXPECT_EQ(object, written) << "turbine " << k << " round " << r;
        }
    }
    // The payloads are objects the published schema takes, round and all.
    EXPECT_EQ(linesFailingTheSchema(payloads), 0);

    std::vector<std::string> states;
    for (const ReceivedMessage& m : onTopic(got, "site/poller/ws1/state"))
        states.push_back(m.payload);
    EXPECT_EQ(states, (std::vector<std::string>{"online", "offline"}));

    // A subscriber that comes later gets the last status of each turbine and
    // the poller's state, retained.
    BrokerSubscriber late(broker.port(), "site/#");
    ASSERT_TRUE(
        late.waitFor(30s, [](const std::vector<ReceivedMessage>& m) { return m.size() >= 4; }));
    std::map<std::string, ReceivedMessage> retained;
    for (const ReceivedMessage& m : late.messages()) {
        EXPECT_TRUE(m.retained) << m.topic;
        retained[m.topic] = m;
    }
    ASSERT_EQ(retained.size(), 4u);
    EXPECT_EQ(retained["site/poller/ws1/state"].payload, "offline");
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Json::parse(retained["site/" + std::to_string(k) + "/status"].payload)["round"],
                  4);
}

TEST(WatchMqtt, TheAnemometerIsPublishedUnderItsOwnTopic) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0) << "mosquitto did not start (" << TURBINECTL_MOSQUITTO_BROKER
                                << ")";
    BrokerSubscriber live(broker.port(), "air/#");
    ASSERT_TRUE(live.waitSubscribed(20s));
    const RunResult run = runTurbinectl({"-D", "sim:turbines=1", "watch", "-n", "0", "--count", "2",
                                         "all", "--anemometer", "--mqtt", broker.address(),
                                         "--topic", "air", "--client-id", "ws5"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return onTopic(m, "air/anemometer/status").size() >= 2 &&
               onTopic(m, "air/1/status").size() >= 2;
    }));
    const auto messages = onTopic(live.messages(), "air/anemometer/status");
    ASSERT_EQ(messages.size(), 2u);
    std::vector<std::string> payloads;
    for (int r = 1; r <= 2; ++r) {
        const Json object = Json::parse(messages[r - 1].payload, nullptr, false);
        ASSERT_FALSE(object.is_discarded()) << messages[r - 1].payload;
        EXPECT_EQ(object["command"], "watch anem");
        EXPECT_EQ(object["round"], r);
        EXPECT_FALSE(object["counts"].empty());
        payloads.push_back(messages[r - 1].payload);
    }
    EXPECT_EQ(linesFailingTheSchema(payloads), 0);
}

TEST(WatchMqtt, APollerThatDiesLeavesItsWillOffline) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0);
    BrokerSubscriber live(broker.port(), "wind/#");
    ASSERT_TRUE(live.waitSubscribed(20s));

    BackgroundRun run({"-D", "sim:turbines=2", "watch", "-n", "0.2", "all", "--mqtt",
                       broker.address(), "--topic", "wind", "--client-id", "ws2"});
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return !onTopic(m, "wind/poller/ws2/state").empty() && !onTopic(m, "wind/2/status").empty();
    }));
    // Killed outright it says no goodbye: an "offline" now is the broker's
    // publication of the will.
    run.kill(SIGKILL);
    EXPECT_EQ(run.wait(20s), -1);
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return onTopic(m, "wind/poller/ws2/state").back().payload == "offline";
    }));
    const auto states = onTopic(live.messages(), "wind/poller/ws2/state");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].payload, "online");
}

TEST(WatchMqtt, CtrlCEndsTheWatchCleanlyWithOffline) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0);
    BrokerSubscriber live(broker.port(), "gust/#");
    ASSERT_TRUE(live.waitSubscribed(20s));

    BackgroundRun run({"-D", "sim:turbines=2", "watch", "-n", "0.2", "all", "--mqtt",
                       broker.address(), "--topic", "gust", "--client-id", "ws4"});
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return !onTopic(m, "gust/poller/ws4/state").empty() && !onTopic(m, "gust/2/status").empty();
    }));
    run.kill(SIGINT);
    EXPECT_EQ(run.wait(30s), 130) << run.err();
    const std::string err = run.err();
    EXPECT_NE(err.find("turbinectl: watch ended by SIGINT after "), std::string::npos) << err;
    EXPECT_EQ(countOf(err, "not delivered"), 0u) << err;
    // Every row polled before the signal reached the broker, then "offline".
    const size_t rows = lines(run.out()).size() - 1;  // the table's header line
    ASSERT_TRUE(live.waitFor(30s,
                             [rows](const std::vector<ReceivedMessage>& m) {
                                 return pollsSeen(m, "gust").size() == rows &&
                                        onTopic(m, "gust/poller/ws4/state").size() == 2;
                             }))
        << rows << " rows";
    const auto states = onTopic(live.messages(), "gust/poller/ws4/state");
    EXPECT_EQ(states[0].payload, "online");
    EXPECT_EQ(states[1].payload, "offline");
}

TEST(WatchMqtt, RecordsPolledWhileTheBrokerIsAwayArriveAfterItIsBack) {
    // The broker keeps the subscriber's session over its restart, so what the
    // watch publishes before the subscriber is back is queued for it.
    MosquittoBroker broker(true);
    ASSERT_NE(broker.port(), 0);
    BrokerSubscriber live(broker.port(), "farm/#", true, "restart-reader");
    ASSERT_TRUE(live.waitSubscribed(20s));

    const int rounds = 25;
    BackgroundRun run({"-D", "sim:turbines=3", "watch", "-n", "0.2", "--count",
                       std::to_string(rounds), "all", "--mqtt", broker.address(), "--topic", "farm",
                       "--client-id", "ws3"});
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return pollsSeen(m, "farm").size() >= 6;
    }));
    broker.stop();
    // About two rounds polled with no broker.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(broker.start());

    EXPECT_EQ(run.wait(120s), 0) << run.err();
    const bool all = live.waitFor(60s, [rounds](const std::vector<ReceivedMessage>& m) {
        return pollsSeen(m, "farm") == everyPoll(3, rounds);
    });
    const auto seen = pollsSeen(live.messages(), "farm");
    EXPECT_TRUE(all) << seen.size() << " of " << 3 * rounds << " polls arrived";

    const std::string err = run.err();
    EXPECT_EQ(countOf(err, "turbinectl: MQTT connection to broker " + broker.address() + " lost ("),
              1u)
        << err;
    EXPECT_EQ(
        countOf(err, "turbinectl: MQTT connection to broker " + broker.address() + " is back; "),
        1u)
        << err;
    EXPECT_EQ(countOf(err, "not delivered"), 0u) << err;
    EXPECT_NE(err.find("turbinectl: watch ended after 75 polls: 75 answers, 0 failures\n"),
              std::string::npos);
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        const auto states = onTopic(m, "farm/poller/ws3/state");
        return !states.empty() && states.back().payload == "offline";
    }));
    // What was sent again after the reconnect came before anything newer:
    // the retained status of each turbine is its last round.
    BrokerSubscriber late(broker.port(), "farm/+/status");
    ASSERT_TRUE(
        late.waitFor(30s, [](const std::vector<ReceivedMessage>& m) { return m.size() >= 3; }));
    for (const ReceivedMessage& m : late.messages())
        EXPECT_EQ(Json::parse(m.payload)["round"], rounds) << m.topic;
}

TEST(WatchMqtt, ABrokerAwayAtTheStartIsNoReasonNotToWatch) {
    const int nobody = freeLoopbackPort();
    const std::string csv = writeTempFile("away.csv", "");
    std::remove(csv.c_str());
    const RunResult run =
        runTurbinectl({"-D", "sim:turbines=1", "watch", "-n", "0", "--count", "2", "all", "--csv",
                       csv, "--mqtt", "127.0.0.1:" + std::to_string(nobody)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(run.out).size(), 3u);  // the header and two rows, as without --mqtt
    const std::string address = "127.0.0.1:" + std::to_string(nobody);
    EXPECT_EQ(countOf(run.err, "turbinectl: MQTT broker " + address + " not reachable ("), 1u)
        << run.err;
    EXPECT_NE(run.err.find("); will keep trying\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("turbinectl: 2 watch records were not delivered to MQTT broker " +
                           address + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(lines(run.err).size(), 3u) << run.err;
}

TEST(WatchMqtt, ABrokerThatComesLaterGetsEveryRow) {
    // The subscriber's session is kept over the broker's absence, so it
    // misses nothing published before it is back itself.
    MosquittoBroker broker(true);
    ASSERT_NE(broker.port(), 0);
    {
        BrokerSubscriber first(broker.port(), "late/#", true, "late-reader");
        ASSERT_TRUE(first.waitSubscribed(20s));
    }
    broker.stop();

    const int rounds = 15;
    BackgroundRun run({"-D", "sim:turbines=2", "watch", "-n", "0.2", "--count",
                       std::to_string(rounds), "all", "--mqtt", broker.address(), "--topic", "late",
                       "--client-id", "ws5"});
    const auto start = std::chrono::steady_clock::now();
    // A few rows polled with no broker at all.
    while (lines(run.out()).size() < 5 && std::chrono::steady_clock::now() - start < 60s)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(broker.start());
    BrokerSubscriber live(broker.port(), "late/#", true, "late-reader");

    EXPECT_EQ(run.wait(120s), 0) << run.err();
    EXPECT_TRUE(live.waitFor(60s,
                             [rounds](const std::vector<ReceivedMessage>& m) {
                                 return pollsSeen(m, "late") == everyPoll(2, rounds);
                             }))
        << pollsSeen(live.messages(), "late").size() << " of " << 2 * rounds << " polls arrived";
    const std::string err = run.err();
    EXPECT_EQ(countOf(err, "turbinectl: MQTT broker " + broker.address() + " not reachable ("), 1u)
        << err;
    EXPECT_EQ(countOf(err, "turbinectl: MQTT broker " + broker.address() + " reached; "), 1u)
        << err;
    EXPECT_EQ(countOf(err, "not delivered"), 0u) << err;
}

TEST(WatchMqtt, BadBrokerWordsAreRefusedBeforeAnyPoll) {
    const std::string missing = writeTempFile("no-such-folder-marker", "") + ".d/password";
    struct Case {
        std::vector<std::string> words;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"--mqtt", "localhost:0"},
         "watch --mqtt needs HOST or HOST:PORT with a port from 1 to 65535, not 'localhost:0'"},
        {{"--mqtt", "localhost:65536"}, "not 'localhost:65536'"},
        {{"--mqtt", "localhost:port"}, "not 'localhost:port'"},
        {{"--mqtt", ":1883"}, "not ':1883'"},
        {{"--mqtt"}, "watch --mqtt needs HOST[:PORT]"},
        {{"--mqtt", "localhost", "--topic", ""},
         "watch --topic needs a topic prefix that is not empty"},
        {{"--mqtt", "localhost", "--topic", "site/+/x"},
         "watch --topic 'site/+/x' holds a wildcard"},
        {{"--mqtt", "localhost", "--topic", "site/#"}, "watch --topic 'site/#' holds a wildcard"},
        {{"--mqtt", "localhost", "--client-id", "a/b"}, "watch --client-id 'a/b' holds + # or /"},
        {{"--topic", "site"}, "watch --topic needs --mqtt HOST[:PORT]"},
        {{"--ha-discovery"}, "watch --ha-discovery needs --mqtt HOST[:PORT]"},
        {{"--mqtt", "localhost", "--ha-discovery="},
         "watch --ha-discovery= needs a discovery prefix that is not empty"},
        {{"--mqtt", "localhost", "--ha-discovery=ha/#"},
         "watch --ha-discovery 'ha/#' holds a wildcard (+ or #)"},
        {{"--mqtt", "localhost", "--password-file", missing}, "watch --password-file needs --user"},
        {{"--mqtt", "localhost", "--user", "ops", "--password-file", missing},
         "cannot read the password file " + missing + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-D", "sim", "watch", "--count", "1"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const RunResult run = runTurbinectl(args);
        const std::string shown = args.back();
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;  // not even the table header: no poll was made
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("turbinectl: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

TEST(WatchMqtt, ThePasswordFromItsFileLetsTheWatchInAndIsNeverShown) {
    const std::string password = "Wh1rl-of-blades";
    const std::string users = brokerPasswordFile("ops", password);
    ASSERT_NE(users, "") << "mosquitto_passwd failed (" << TURBINECTL_MOSQUITTO_PASSWD << ")";
    MosquittoBroker broker(false, users);
    ASSERT_NE(broker.port(), 0);
    struct Case {
        std::string fileText;
        bool letIn;
    };
    const Case cases[] = {{password + "\n", true}, {"not-" + password + "\n", false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = writeTempFile("mqtt-password-" + std::to_string(n++), c.fileText);
        const RunResult run =
            runTurbinectl({"-vv", "-D", "sim:turbines=1", "watch", "-n", "0", "--count", "2", "all",
                           "--mqtt", broker.address(), "--user", "ops", "--password-file", file});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("time "),
                  std::string::npos);  // the watch ran; its -vv trace on standard error
        EXPECT_EQ(run.out.find(password), std::string::npos);
        EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
        if (c.letIn) {
            EXPECT_EQ(countOf(run.err, "turbinectl: "), 1u) << run.err;
            EXPECT_EQ(
                countOf(run.err, "turbinectl: watch ended after 2 polls: 2 answers, 0 failures\n"),
                1u);
        } else {
            EXPECT_EQ(countOf(run.err,
                              "turbinectl: MQTT broker " + broker.address() +
                                  " refused the connection (Connection Refused: not authorised); "
                                  "will keep trying\n"),
                      1u)
                << run.err;
            EXPECT_NE(
                run.err.find("turbinectl: 2 watch records were not delivered to MQTT broker "),
                std::string::npos)
                << run.err;
        }
    }
}

// libmosquitto is opened only when a watch publishes, so a system with a
// broken copy still runs every other command, and the watch says which
// library it could not open and why.  LD_LIBRARY_PATH puts a file of the
// library's name that is no library ahead of the system's copy.
TEST(WatchMqtt, WithoutItsLibraryTheWatchFailsNamingIt) {
    const std::string marker = writeTempFile("broken-library-marker", "");
    const std::string folder = marker.substr(0, marker.rfind('/')) + "/broken-library";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    const std::string notElf = folder + "/libmosquitto.so.1";
    std::ofstream(notElf) << "not a library\n";

    const RunResult stat = runTurbinectl({"-D", "sim", "stat"}, "", {{"LD_LIBRARY_PATH", folder}});
    EXPECT_EQ(stat.status, 0) << stat.err;

    const RunResult run = runTurbinectl(
        {"-D", "sim:turbines=1", "watch", "--count", "1", "all", "--mqtt", "127.0.0.1:1883"}, "",
        {{"LD_LIBRARY_PATH", folder}});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");  // no table header: no poll was made
    ASSERT_EQ(lines(run.err).size(), 1u) << run.err;
    const std::string expected =
        "turbinectl: MQTT client for broker 127.0.0.1:1883 could not be made: "
        "cannot load libmosquitto.so.1: " +
        notElf + ": ";
    EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
}
