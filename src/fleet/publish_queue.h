#pragma once
#include <cstddef>
#include <deque>
#include <string>

// One message for the broker: where it goes and what it carries.
struct BrokerMessage {
    std::string topic;
    std::string payload;
};

// The messages not yet handed to the broker connection, oldest first, at
// most `limit` of them: a new one past the limit pushes the oldest out, since
// the newest status is worth more than the oldest.
class PublishQueue {
  public:
    explicit PublishQueue(size_t limit) : limit(limit) {}

    // Appends the message; true when the oldest had to go to make room.
    bool push(BrokerMessage message);
    bool empty() const { return messages.empty(); }
    size_t size() const { return messages.size(); }
    const BrokerMessage& front() const { return messages.front(); }
    void pop() { messages.pop_front(); }

  private:
    size_t limit;
    std::deque<BrokerMessage> messages;
};
