#pragma once
#include <memory>
#include <string>

#include "cli/record_publisher.h"

// The maker the program entry installs (cli/record_publisher.h): a
// publisher of watch records to an MQTT broker with libmosquitto, on its own
// network thread.  The topics and payloads are in fleet/mqtt_messages.h,
// the behaviour in docs/fleet.md.
std::unique_ptr<RecordPublisher> makeMqttRecordPublisher(const BrokerSettings& settings,
                                                         std::string& reason);
