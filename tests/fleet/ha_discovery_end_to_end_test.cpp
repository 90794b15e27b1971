// watch --mqtt --ha-discovery end to end: the built program polls the
// simulated site and publishes to a real mosquitto broker on loopback; what a
// subscriber sees is held against the messages docs/fleet.md documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/broker_fixture.h"
#include "support/program_runner.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// One row of the sensor table of docs/fleet.md.
struct DocumentedSensor {
    std::string device;  // "turbine" or "anemometer"
    std::string member;
    std::string name;
    std::string deviceClass;  // "" when the table has none
    std::string stateClass;
    std::string unit;
};

std::string docText() {
    std::ifstream in(TURBINECTL_FLEET_DOC);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string cell(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<DocumentedSensor> documentedSensors() {
    std::vector<DocumentedSensor> sensors;
    std::istringstream in(docText());
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| Device | Member |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| ", 0) != 0) break;
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string part; std::getline(row, part, '|');) cells.push_back(cell(part));
        if (cells.size() < 6) break;
        sensors.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]});
    }
    return sensors;
}

// The one line of the json block under "### Example".
std::string documentedExample() {
    const std::string text = docText();
    const size_t example = text.find("### Example");
    const size_t block = text.find("```json\n", example);
    if (example == std::string::npos || block == std::string::npos) return "";
    const size_t start = block + 8;
    return text.substr(start, text.find('\n', start) - start);
}

std::vector<std::string> payloadsOn(const std::vector<ReceivedMessage>& all,
                                    const std::string& topic) {
    std::vector<std::string> out;
    for (const ReceivedMessage& m : all)
        if (m.topic == topic) out.push_back(m.payload);
    return out;
}

// The config messages received, by topic.
std::map<std::string, std::vector<std::string>> configsUnder(
    const std::vector<ReceivedMessage>& all, const std::string& discoveryPrefix) {
    std::map<std::string, std::vector<std::string>> configs;
    for (const ReceivedMessage& m : all)
        if (m.topic.rfind(discoveryPrefix + "/sensor/", 0) == 0)
            configs[m.topic].push_back(m.payload);
    return configs;
}

bool endedOffline(const std::vector<ReceivedMessage>& all, const std::string& stateTopic) {
    const auto states = payloadsOn(all, stateTopic);
    return !states.empty() && states.back() == "offline";
}

// A config as docs/fleet.md describes it, member by member in its order.
Json documentedConfig(const DocumentedSensor& sensor, const std::string& prefix,
                      const std::string& site, const std::string& clientId, const std::string& node,
                      const std::string& swVersion) {
    const std::string id = site + "_" + node + "_" + sensor.member;
    Json config;
    config["name"] = sensor.name;
    config["unique_id"] = id;
    config["state_topic"] = prefix + "/" + node + "/status";
    config["value_template"] = "{{ value_json." + sensor.member + " if value_json.ok else none }}";
    if (!sensor.deviceClass.empty()) config["device_class"] = sensor.deviceClass;
    config["state_class"] = sensor.stateClass;
    if (!sensor.unit.empty()) config["unit_of_measurement"] = sensor.unit;
    config["availability"] =
        Json::array({Json{{"topic", prefix + "/" + node + "/availability"}},
                     Json{{"topic", prefix + "/poller/" + clientId + "/state"}}});
    config["availability_mode"] = "all";
    const bool anemometer = sensor.device == "anemometer";
    Json device;
    device["identifiers"] = Json::array({site + "_" + node});
    device["name"] = prefix + (anemometer ? " ANEMOMETER" : " TURBINE-" + node);
    device["model"] = anemometer ? "Anemometer" : "Wind turbine inverter";
    device["manufacturer"] = "turbinectl";
    if (!anemometer && !swVersion.empty()) device["sw_version"] = swVersion;
    config["device"] = device;
    return config;
}

// Every documented config of the site's devices, by topic.
std::map<std::string, Json> documentedConfigs(const std::string& prefix, const std::string& site,
                                              const std::string& clientId, int turbines,
                                              bool anemometer, const std::string& swVersion) {
    std::map<std::string, Json> configs;
    for (const DocumentedSensor& sensor : documentedSensors()) {
        std::vector<std::string> nodes;
        if (sensor.device == "anemometer") {
            if (anemometer) nodes.push_back("anemometer");
        } else {
            for (int k = 1; k <= turbines; ++k) nodes.push_back(std::to_string(k));
        }
        for (const std::string& node : nodes)
            configs["homeassistant/sensor/" + site + "_" + node + "_" + sensor.member + "/config"] =
                documentedConfig(sensor, prefix, site, clientId, node, swVersion);
    }
    return configs;
}

}  // namespace

TEST(HaDiscovery, TheConfigsAndAvailabilityAreTheDocumentedOnes) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0) << "mosquitto did not start (" << TURBINECTL_MOSQUITTO_BROKER
                                << ")";
    BrokerSubscriber live(broker.port(), "#");
    ASSERT_TRUE(live.waitSubscribed(20s));

    BackgroundRun run({"-D", "sim:turbines=2", "watch", "-n", "0.2", "all", "--anemometer",
                       "--mqtt", broker.address(), "--topic", "wind/site-a", "--client-id",
                       "ws-site-a", "--ha-discovery"});
    // Ended only once every device was seen online: an availability that goes
    // online and offline again before the broker is reached is sent once, as
    // the offline it ended with.
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        for (const std::string node : {"1", "2", "anemometer"})
            if (payloadsOn(m, "wind/site-a/" + node + "/availability").empty()) return false;
        return true;
    })) << run.err();
    run.kill(SIGINT);
    EXPECT_EQ(run.wait(30s), 130) << run.err();
    // Every poll answered, and the broker took everything.
    const std::string err = run.err();
    EXPECT_EQ(err.rfind("turbinectl: watch ended by SIGINT after ", 0), 0u) << err;
    EXPECT_NE(err.find(" answers, 0 failures\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("not delivered"), std::string::npos) << err;

    const std::string state = "wind/site-a/poller/ws-site-a/state";
    ASSERT_TRUE(live.waitFor(
        30s, [&](const std::vector<ReceivedMessage>& m) { return endedOffline(m, state); }));
    const std::vector<ReceivedMessage> got = live.messages();

    // Exactly the documented configs, each once, member by member and in
    // the documented order; the simulated inverters run firmware 4.12.
    const auto expected =
        documentedConfigs("wind/site-a", "wind_site-a", "ws-site-a", 2, true, "4.12");
    const auto configs = configsUnder(got, "homeassistant");
    ASSERT_EQ(expected.size(), 2u * 18 + 2);
    EXPECT_EQ(configs.size(), expected.size());
    for (const auto& [topic, config] : expected) {
        const auto found = configs.find(topic);
        ASSERT_NE(found, configs.end()) << topic;
        ASSERT_EQ(found->second.size(), 1u) << topic;
        EXPECT_EQ(Json::parse(found->second[0]).dump(), config.dump()) << topic;
    }
    // The example of the documentation, byte for byte.
    const auto example = configs.find("homeassistant/sensor/wind_site-a_2_power_w/config");
    ASSERT_NE(example, configs.end());
    EXPECT_EQ(example->second[0], documentedExample());

    // Online after the poll, offline at the end, the devices before the poller.
    for (const std::string node : {"1", "2", "anemometer"})
        EXPECT_EQ(payloadsOn(got, "wind/site-a/" + node + "/availability"),
                  (std::vector<std::string>{"online", "offline"}))
            << node;
    EXPECT_EQ(payloadsOn(got, state), (std::vector<std::string>{"online", "offline"}));
    size_t lastAvailability = 0;
    size_t pollerOffline = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].topic.find("/availability") != std::string::npos) lastAvailability = i;
        if (got[i].topic == state && got[i].payload == "offline") pollerOffline = i;
    }
    EXPECT_LT(lastAvailability, pollerOffline);

    // All of it retained: a Home Assistant that subscribes later gets it.
    BrokerSubscriber late(broker.port(), "#");
    ASSERT_TRUE(late.waitFor(30s, [&](const std::vector<ReceivedMessage>& m) {
        return configsUnder(m, "homeassistant").size() == expected.size() &&
               payloadsOn(m, "wind/site-a/anemometer/availability").size() == 1;
    }));
    for (const ReceivedMessage& m : late.messages()) EXPECT_TRUE(m.retained) << m.topic;
    EXPECT_EQ(payloadsOn(late.messages(), "wind/site-a/1/availability"),
              std::vector<std::string>{"offline"});
}

TEST(HaDiscovery, WithoutItOnlyTheStatusAndThePollerStateArePublished) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0);
    BrokerSubscriber live(broker.port(), "#");
    ASSERT_TRUE(live.waitSubscribed(20s));
    const RunResult run = runTurbinectl({"-D", "sim:turbines=2,virtual-time=1", "watch", "--count",
                                         "1", "all", "--anemometer", "--mqtt", broker.address(),
                                         "--topic", "plain", "--client-id", "ws-p"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return endedOffline(m, "plain/poller/ws-p/state");
    }));
    std::vector<std::string> topics;
    for (const ReceivedMessage& m : live.messages()) topics.push_back(m.topic);
    EXPECT_EQ(topics, (std::vector<std::string>{"plain/poller/ws-p/state", "plain/1/status",
                                                "plain/2/status", "plain/anemometer/status",
                                                "plain/poller/ws-p/state"}));
}

// The prefix holds characters a unique id may not: they become '_' in the
// ids and config topics and stay as they are in the topics the configs name.
TEST(HaDiscovery, ATurbineThatFailsIsOfflineAndOnlineOnceItAnswers) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0);
    BrokerSubscriber live(broker.port(), "#");
    ASSERT_TRUE(live.waitSubscribed(20s));
    const std::string prefix = "wind/site.a/ä";
    const std::string site = "wind_site_a__";
    const std::string state = prefix + "/poller/ws-b/state";

    // The inverters are silent: every poll fails.
    const RunResult failed = runTurbinectl(
        {"-D", "sim:turbines=2,silent=1,virtual-time=1", "watch", "--count", "1", "all", "--mqtt",
         broker.address(), "--topic", prefix, "--client-id", "ws-b", "--ha-discovery"});
    EXPECT_EQ(failed.status, 2) << failed.err;
    ASSERT_TRUE(live.waitFor(
        30s, [&](const std::vector<ReceivedMessage>& m) { return endedOffline(m, state); }));
    {
        const auto got = live.messages();
        // "offline" after the failed poll; the end's offline changes nothing, so it is not sent.
        for (const std::string node : {"1", "2"})
            EXPECT_EQ(payloadsOn(got, prefix + "/" + node + "/availability"),
                      std::vector<std::string>{"offline"})
                << node;
        // The configs are there, without a firmware version nobody has told.
        const auto expected = documentedConfigs(prefix, site, "ws-b", 2, false, "");
        const auto configs = configsUnder(got, "homeassistant");
        EXPECT_EQ(configs.size(), expected.size());
        for (const auto& [topic, config] : expected) {
            const auto found = configs.find(topic);
            ASSERT_NE(found, configs.end()) << topic;
            EXPECT_EQ(Json::parse(found->second.back()).dump(), config.dump()) << topic;
        }
    }

    // The same site answering: online, and the configs again with the version
    // (ended once the online is seen, as above).
    BackgroundRun answering({"-D", "sim:turbines=2", "watch", "-n", "0.2", "all", "--mqtt",
                             broker.address(), "--topic", prefix, "--client-id", "ws-b",
                             "--ha-discovery"});
    ASSERT_TRUE(live.waitFor(30s, [&](const std::vector<ReceivedMessage>& m) {
        return payloadsOn(m, prefix + "/1/availability").size() == 2;
    })) << answering.err();
    answering.kill(SIGINT);
    EXPECT_EQ(answering.wait(30s), 130) << answering.err();
    ASSERT_TRUE(live.waitFor(30s, [&](const std::vector<ReceivedMessage>& m) {
        return payloadsOn(m, state).size() == 4 && endedOffline(m, state);
    }));
    const auto got = live.messages();
    EXPECT_EQ(payloadsOn(got, prefix + "/1/availability"),
              (std::vector<std::string>{"offline", "online", "offline"}));
    const auto configs = configsUnder(got, "homeassistant");
    const auto power = configs.find("homeassistant/sensor/" + site + "_1_power_w/config");
    ASSERT_NE(power, configs.end());
    ASSERT_EQ(power->second.size(), 2u);
    EXPECT_EQ(Json::parse(power->second[1])["device"]["sw_version"], "4.12");
}

TEST(HaDiscovery, HomeAssistantsBirthMessageBringsEveryConfigAgain) {
    MosquittoBroker broker;
    ASSERT_NE(broker.port(), 0);
    BrokerSubscriber live(broker.port(), "#");
    ASSERT_TRUE(live.waitSubscribed(20s));
    // Home Assistant with a discovery prefix of its own.
    BackgroundRun run({"-D", "sim:turbines=2", "watch", "-n", "0.5", "all", "--mqtt",
                       broker.address(), "--topic", "gale", "--client-id", "ws-c",
                       "--ha-discovery=ha"});
    const auto seenTimes = [](size_t times) {
        return [times](const std::vector<ReceivedMessage>& m) {
            const auto configs = configsUnder(m, "ha");
            if (configs.size() != 2 * 18) return false;
            for (const auto& [topic, payloads] : configs)
                if (payloads.size() < times) return false;
            return payloadsOn(m, "gale/2/availability").size() >= times;
        };
    };
    ASSERT_TRUE(live.waitFor(30s, seenTimes(1))) << run.err();

    // Home Assistant stopping changes nothing; starting again brings it all.
    ASSERT_TRUE(live.publish("ha/status", "offline"));
    ASSERT_TRUE(live.publish("ha/status", "online"));
    ASSERT_TRUE(live.waitFor(30s, seenTimes(2))) << run.err();

    run.kill(SIGINT);
    EXPECT_EQ(run.wait(30s), 130) << run.err();
    ASSERT_TRUE(live.waitFor(30s, [](const std::vector<ReceivedMessage>& m) {
        return endedOffline(m, "gale/poller/ws-c/state");
    }));
    // The poller's goodbye is its last message, so everything else is in:
    // each config came twice, no more.
    const auto got = live.messages();
    for (const auto& [topic, payloads] : configsUnder(got, "ha")) {
        ASSERT_EQ(payloads.size(), 2u) << topic;
        EXPECT_EQ(payloads[0], payloads[1]) << topic;
    }
    for (const std::string node : {"1", "2"})
        EXPECT_EQ(payloadsOn(got, "gale/" + node + "/availability"),
                  (std::vector<std::string>{"online", "online", "offline"}))
            << node;
    EXPECT_EQ(configsUnder(got, "homeassistant").size(), 0u);
}
