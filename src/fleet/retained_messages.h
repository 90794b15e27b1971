#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "fleet/publish_queue.h"

// The retained messages that say what the site is now rather than what a
// poll saw: Home Assistant's discovery configs and each device's
// availability.  One payload per topic, the latest; a topic whose payload
// changed (or that is to be sent again) waits in order, once, until it is
// handed to the broker, so a turbine that failed and answered again while the
// broker was away costs one message, its newest.
class RetainedMessages {
  public:
    // Sets the topic's payload; true when it changed, and the topic then waits.
    bool set(const std::string& topic, const std::string& payload);
    // Every topic waits again (Home Assistant has started and knows nothing).
    void sendAllAgain();

    bool waiting() const { return !order.empty(); }
    size_t waitingCount() const { return order.size(); }
    // The oldest waiting topic with its payload now; only while waiting().
    const BrokerMessage& next() const { return messages[order.front()]; }
    void taken();

  private:
    std::vector<BrokerMessage> messages;  // in the order their topics were first set
    std::map<std::string, size_t> byTopic;
    std::deque<size_t> order;  // indexes of messages waiting
    std::vector<bool> isWaiting;
};
