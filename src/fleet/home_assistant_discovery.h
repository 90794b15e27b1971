#pragma once
#include <span>
#include <string>
#include <vector>

#include "fleet/publish_queue.h"

// Home Assistant's MQTT discovery for `watch --mqtt --ha-discovery`
// (docs/fleet.md): one sensor config per status field with a unit, each
//
//   <discovery prefix>/sensor/<unique id>/config    QoS 1, retained
//
// a JSON object naming the retained status topic the value is read from
// (PREFIX/<node>/status, a template picks its member), the field's class and
// unit, the device the sensor belongs to (one per turbine, one for the
// anemometer), and two availability topics that must both say "online":
// the device's own (PREFIX/<node>/availability) and the poller's state
// (PREFIX/poller/<client id>/state, whose will says "offline").
//
// Unique ids are <site>_<node>_<field>, where <site> is the topic prefix
// with every character outside [a-zA-Z0-9_-] made '_': Home Assistant takes
// no other in a topic level of discovery, and the prefix (unlike a client id
// made from the process id) is the same at every start.

// Where the messages of one run go, and the topics they name.
struct DiscoverySite {
    std::string discoveryPrefix;  // "homeassistant"
    std::string topicPrefix;      // --topic
    std::string clientId;         // the poller's, a level of its state topic
};

enum class DiscoveredKind { Turbine, Anemometer };

// One device as the discovery describes it.
struct DiscoveredDevice {
    std::string node;  // the topic level: "2" for TURBINE-2, "anemometer"
    DiscoveredKind kind = DiscoveredKind::Turbine;
    // The inverter's firmware version as its status record gives it ("4.12");
    // empty until a poll has answered, and then left out of the device block.
    std::string swVersion;
};

// One sensor of a device: the member of the status object it shows and how
// Home Assistant is to read it.  deviceClass and unit may be null.
struct DiscoverySensor {
    const char* field;
    const char* name;
    const char* deviceClass;
    const char* stateClass;
    const char* unit;
};

// The sensors of a kind of device, in the order their configs are sent.
std::span<const DiscoverySensor> discoverySensors(DiscoveredKind kind);

// Text as a part of a unique id: each character (a UTF-8 sequence counts as
// one) outside [a-zA-Z0-9_-] becomes '_'.
std::string uniqueIdPart(const std::string& text);

// PREFIX/<node>/availability: "online" after a poll that answered,
// "offline" after one that failed and at the clean end of the watch.
std::string availabilityTopic(const std::string& prefix, const std::string& node);

// The config message of every sensor of the device, in discoverySensors order.
std::vector<BrokerMessage> discoveryConfigs(const DiscoverySite& site,
                                            const DiscoveredDevice& device);

// The topic Home Assistant announces itself on: "online" when it starts
// (its birth message), and then every config is sent again.
std::string homeAssistantStatusTopic(const std::string& discoveryPrefix);
