#include "fleet/home_assistant_discovery.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

namespace {

using Json = nlohmann::ordered_json;

const DiscoverySite kSiteA{"homeassistant", "wind/site-a", "ws-site-a"};

}  // namespace

TEST(HomeAssistantDiscovery, UniqueIdPartsKeepOnlyLettersDigitsUnderscoresAndDashes) {
    struct Case {
        std::string text;
        std::string part;
    };
    const Case cases[] = {
        {"turbinectl", "turbinectl"},
        {"Site-A_9", "Site-A_9"},
        {"wind/site-a", "wind_site-a"},
        // a space, slashes and a two-byte UTF-8 letter: one '_' each
        {"wind/site a/ä", "wind_site_a__"},
        {"风/场", "___"},
        {"a.b:c\"d\\e", "a_b_c_d_e"},
        // a byte that is no UTF-8 at all still counts as a character
        {std::string("x\xff") + "y", "x_y"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(uniqueIdPart(c.text), c.part) << c.text;
}

// The config docs/fleet.md shows, byte for byte.
TEST(HomeAssistantDiscovery, ATurbinesPowerConfigIsTheDocumentedText) {
    const auto configs =
        discoveryConfigs(kSiteA, {"2", DiscoveredKind::Turbine, std::string("4.12")});
    ASSERT_FALSE(configs.empty());
    EXPECT_EQ(configs[0].topic, "homeassistant/sensor/wind_site-a_2_power_w/config");
    EXPECT_EQ(
        configs[0].payload,
        R"({"name":"Power","unique_id":"wind_site-a_2_power_w","state_topic":"wind/site-a/2/status",)"
        R"("value_template":"{{ value_json.power_w if value_json.ok else none }}",)"
        R"("device_class":"power","state_class":"measurement","unit_of_measurement":"W",)"
        R"("availability":[{"topic":"wind/site-a/2/availability"},)"
        R"({"topic":"wind/site-a/poller/ws-site-a/state"}],"availability_mode":"all",)"
        R"("device":{"identifiers":["wind_site-a_2"],"name":"wind/site-a TURBINE-2",)"
        R"("model":"Wind turbine inverter","manufacturer":"turbinectl","sw_version":"4.12"}})");
}

TEST(HomeAssistantDiscovery, EverySensorOfADeviceNamesItsFieldTopicsAndDevice) {
    struct Case {
        const char* what;
        DiscoverySite site;
        DiscoveredDevice device;
        std::string idBase;
        std::string model;
        size_t sensors;
    };
    const Case cases[] = {
        {"a turbine",
         kSiteA,
         {"2", DiscoveredKind::Turbine, "4.12"},
         "wind_site-a_2",
         "Wind turbine inverter",
         18},
        {"a turbine never answered",
         kSiteA,
         {"7", DiscoveredKind::Turbine, ""},
         "wind_site-a_7",
         "Wind turbine inverter",
         18},
        {"the anemometer",
         kSiteA,
         {"anemometer", DiscoveredKind::Anemometer, ""},
         "wind_site-a_anemometer",
         "Anemometer",
         2},
        // topics keep the prefix as it is; ids and config topics are sanitised
        {"an awkward prefix and discovery prefix",
         {"ha/test", "wind/site a/ä", "ws 1"},
         {"3", DiscoveredKind::Turbine, "3.10"},
         "wind_site_a___3",
         "Wind turbine inverter",
         18},
    };
    const std::regex idCharacters("[a-zA-Z0-9_-]+");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto configs = discoveryConfigs(c.site, c.device);
        const auto sensors = discoverySensors(c.device.kind);
        ASSERT_EQ(configs.size(), c.sensors);
        ASSERT_EQ(sensors.size(), c.sensors);
        std::set<std::string> ids;
        for (size_t i = 0; i < configs.size(); ++i) {
            const DiscoverySensor& sensor = sensors[i];
            const Json config = Json::parse(configs[i].payload);
            const std::string id = config["unique_id"];
            EXPECT_EQ(id, c.idBase + "_" + sensor.field);
            EXPECT_TRUE(std::regex_match(id, idCharacters)) << id;
            ids.insert(id);
            EXPECT_EQ(configs[i].topic, c.site.discoveryPrefix + "/sensor/" + id + "/config");
            EXPECT_EQ(config["name"], sensor.name);
            EXPECT_EQ(config["state_topic"], c.site.topicPrefix + "/" + c.device.node + "/status");
            EXPECT_EQ(config["value_template"], std::string("{{ value_json.") + sensor.field +
                                                    " if value_json.ok else none }}");
            EXPECT_EQ(config.contains("device_class"), sensor.deviceClass != nullptr);
            EXPECT_EQ(config.contains("unit_of_measurement"), sensor.unit != nullptr);
            EXPECT_EQ(config["state_class"], sensor.stateClass);
            EXPECT_EQ(config["availability"],
                      Json::parse(R"([{"topic":")" + c.site.topicPrefix + "/" + c.device.node +
                                  R"(/availability"},{"topic":")" + c.site.topicPrefix +
                                  "/poller/" + c.site.clientId + R"(/state"}])"));
            EXPECT_EQ(config["availability_mode"], "all");
            const Json& device = config["device"];
            EXPECT_EQ(device["identifiers"], Json::array({c.idBase}));
            EXPECT_EQ(device["model"], c.model);
            EXPECT_EQ(device["manufacturer"], "turbinectl");
            if (c.device.swVersion.empty()) {
                EXPECT_FALSE(device.contains("sw_version"));
            } else {
                EXPECT_EQ(device["sw_version"], c.device.swVersion);
            }
        }
        EXPECT_EQ(ids.size(), configs.size()) << "two sensors share an id";
    }
}

TEST(HomeAssistantDiscovery, EnergyCountsUpAndTemperaturesAreInCelsius) {
    const auto configs = discoveryConfigs(kSiteA, {"1", DiscoveredKind::Turbine, ""});
    std::map<std::string, Json> byField;
    for (const BrokerMessage& m : configs) {
        const Json config = Json::parse(m.payload);
        byField[config["unique_id"].get<std::string>().substr(
            std::string("wind_site-a_1_").size())] = config;
    }
    EXPECT_EQ(byField["energy_wh"]["device_class"], "energy");
    EXPECT_EQ(byField["energy_wh"]["state_class"], "total_increasing");
    EXPECT_EQ(byField["energy_wh"]["unit_of_measurement"], "Wh");
    EXPECT_EQ(byField["cpu1_temp_c"]["unit_of_measurement"], "°C");
    EXPECT_EQ(byField["line_frequency_hz"]["device_class"], "frequency");
    EXPECT_EQ(byField["rpm"]["unit_of_measurement"], "rpm");
    EXPECT_FALSE(byField["rpm"].contains("device_class"));
    // no unit, no sensor
    EXPECT_EQ(byField.count("tip_speed_ratio"), 0u);
    EXPECT_EQ(byField.count("event_count"), 0u);
}

TEST(HomeAssistantDiscovery, APrefixThatIsNoUtf8StillGivesJsonThatParses) {
    const DiscoverySite site{"homeassistant", std::string("site\xff"), "ws"};
    for (const BrokerMessage& m : discoveryConfigs(site, {"1", DiscoveredKind::Turbine, ""})) {
        const Json config = Json::parse(m.payload, nullptr, false);
        ASSERT_FALSE(config.is_discarded()) << m.payload;
        EXPECT_EQ(config["state_topic"], "site\xef\xbf\xbd/1/status");  // U+FFFD
    }
}
