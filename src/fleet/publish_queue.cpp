#include "fleet/publish_queue.h"

#include <utility>

bool PublishQueue::push(BrokerMessage message) {
    bool dropped = false;
    if (limit == 0) return true;
    if (messages.size() >= limit) {
        messages.pop_front();
        dropped = true;
    }
    messages.push_back(std::move(message));
    return dropped;
}
