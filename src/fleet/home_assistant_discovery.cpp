#include "fleet/home_assistant_discovery.h"

#include <nlohmann/json.hpp>

#include "fleet/mqtt_messages.h"

namespace {

// The status fields with a unit or a class Home Assistant knows, under
// their JSON names (docs/json.md); fields without one (tip speed ratio, raw
// counters, event bits) stay out, as does the state text.
constexpr DiscoverySensor kTurbineSensors[] = {
    {"power_w", "Power", "power", "measurement", "W"},
    {"power_request_w", "Power request", "power", "measurement", "W"},
    {"power_max_w", "Power limit", "power", "measurement", "W"},
    {"energy_wh", "Energy", "energy", "total_increasing", "Wh"},
    {"input_v", "Input voltage", "voltage", "measurement", "V"},
    {"dc_v", "DC voltage", "voltage", "measurement", "V"},
    {"line1_v", "Line 1 voltage", "voltage", "measurement", "V"},
    {"line2_v", "Line 2 voltage", "voltage", "measurement", "V"},
    {"rise_v", "Voltage rise", "voltage", "measurement", "V"},
    {"rpm_voltage_v", "RPM voltage", "voltage", "measurement", "V"},
    {"output_a", "Output current", "current", "measurement", "A"},
    {"peak_current_a", "Peak current", "current", "measurement", "A"},
    {"line_frequency_hz", "Line frequency", "frequency", "measurement", "Hz"},
    {"inverter_frequency_hz", "Inverter frequency", "frequency", "measurement", "Hz"},
    {"rpm", "Rotor speed", nullptr, "measurement", "rpm"},
    {"cpu1_temp_c", "CPU 1 temperature", "temperature", "measurement", "°C"},
    {"cpu2_temp_c", "CPU 2 temperature", "temperature", "measurement", "°C"},
    {"ambient_temp_c", "Ambient temperature", "temperature", "measurement", "°C"},
};

// The anemometer does not say the unit of its counts (docs/anemometer.md),
// so they are plain measurements.
constexpr DiscoverySensor kAnemometerSensors[] = {
    {"count_mean", "Wind count mean", nullptr, "measurement", nullptr},
    {"count_max", "Wind count maximum", nullptr, "measurement", nullptr},
};

bool unicodeContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// A failed poll's object has no fields, and a field the reply lacked is
// null: both show as unknown rather than as a warning about the template.
std::string valueTemplate(const char* field) {
    return std::string("{{ value_json.") + field + " if value_json.ok else none }}";
}

std::string deviceName(const DiscoverySite& site, const DiscoveredDevice& device) {
    const std::string node =
        device.kind == DiscoveredKind::Anemometer ? "ANEMOMETER" : "TURBINE-" + device.node;
    return site.topicPrefix + " " + node;
}

nlohmann::ordered_json deviceBlock(const DiscoverySite& site, const DiscoveredDevice& device) {
    nlohmann::ordered_json block;
    block["identifiers"] = {uniqueIdPart(site.topicPrefix) + "_" + uniqueIdPart(device.node)};
    block["name"] = deviceName(site, device);
    block["model"] =
        device.kind == DiscoveredKind::Anemometer ? "Anemometer" : "Wind turbine inverter";
    block["manufacturer"] = "turbinectl";
    if (!device.swVersion.empty()) block["sw_version"] = device.swVersion;
    return block;
}

}  // namespace

std::span<const DiscoverySensor> discoverySensors(DiscoveredKind kind) {
    if (kind == DiscoveredKind::Anemometer) return kAnemometerSensors;
    return kTurbineSensors;
}

std::string uniqueIdPart(const std::string& text) {
    std::string part;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '_' || u == '-') {
            part += c;
        } else if (!unicodeContinuation(u)) {
            part += '_';
        }
    }
    return part;
}

std::string availabilityTopic(const std::string& prefix, const std::string& node) {
    return prefix + "/" + node + "/availability";
}

std::string homeAssistantStatusTopic(const std::string& discoveryPrefix) {
    return discoveryPrefix + "/status";
}

std::vector<BrokerMessage> discoveryConfigs(const DiscoverySite& site,
                                            const DiscoveredDevice& device) {
    const std::string idBase = uniqueIdPart(site.topicPrefix) + "_" + uniqueIdPart(device.node);
    const nlohmann::ordered_json deviceJson = deviceBlock(site, device);
    const nlohmann::ordered_json availability = {
        {{"topic", availabilityTopic(site.topicPrefix, device.node)}},
        {{"topic", stateTopic(site.topicPrefix, site.clientId)}},
    };
    std::vector<BrokerMessage> messages;
    for (const DiscoverySensor& sensor : discoverySensors(device.kind)) {
        const std::string uniqueId = idBase + "_" + uniqueIdPart(sensor.field);
        nlohmann::ordered_json config;
        config["name"] = sensor.name;
        config["unique_id"] = uniqueId;
        config["state_topic"] = statusTopic(site.topicPrefix, device.node);
        config["value_template"] = valueTemplate(sensor.field);
        if (sensor.deviceClass) config["device_class"] = sensor.deviceClass;
        config["state_class"] = sensor.stateClass;
        if (sensor.unit) config["unit_of_measurement"] = sensor.unit;
        config["availability"] = availability;
        config["availability_mode"] = "all";
        config["device"] = deviceJson;
        // Invalid UTF-8 of a prefix becomes U+FFFD, so the text always parses.
        messages.push_back(
            {site.discoveryPrefix + "/sensor/" + uniqueId + "/config",
             config.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
    }
    return messages;
}
