#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/record.h"

// Where `watch --mqtt` sends each poll's record besides its own output: a
// message broker (fleet/mqtt_record_publisher.h).  The watch command knows
// only this interface; the program entry installs the maker of the one kind
// there is.

// What --mqtt and its words ask for, checked by the watch command before any
// poll (cli/broker_words.h).
struct BrokerSettings {
    std::string host;
    int port = 1883;
    std::string topicPrefix = "turbinectl";
    std::string user;      // empty: no user name is sent
    std::string password;  // read from --password-file; never printed
    bool hasPassword = false;
    std::string clientId;  // empty: the publisher makes one from host name and process id
    // --ha-discovery[=PREFIX]: Home Assistant discovery configs under the
    // prefix and an availability topic per device (docs/fleet.md).
    bool haDiscovery = false;
    std::string discoveryPrefix = "homeassistant";
};

class RecordPublisher {
  public:
    virtual ~RecordPublisher() = default;
    // One poll of a round (counted from 1) that got its record; node names
    // the device polled ("2" for turbine 2, "anemometer"); hostTime is when
    // the poll ended, seconds since 1970.
    virtual void publish(const std::string& node, const Record& record, int64_t hostTime,
                         long round) = 0;
    // One poll that failed, with the reason the watch writes for it.
    virtual void publishFailure(const std::string& node, const RecordFailure& failure,
                                int64_t hostTime, long round) = 0;
    // The clean end of the watch: gives what is still queued a bounded time
    // to be taken, says on standard error what was not, and says goodbye.
    virtual void finish() = 0;
};

// Makes a publisher for the settings, or null with the reason in `reason`.
using RecordPublisherMaker = std::unique_ptr<RecordPublisher> (*)(const BrokerSettings& settings,
                                                                  std::string& reason);
