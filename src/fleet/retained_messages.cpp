#include "fleet/retained_messages.h"

bool RetainedMessages::set(const std::string& topic, const std::string& payload) {
    const auto found = byTopic.find(topic);
    size_t index = 0;
    if (found == byTopic.end()) {
        index = messages.size();
        byTopic.emplace(topic, index);
        messages.push_back({topic, payload});
        isWaiting.push_back(false);
    } else {
        index = found->second;
        if (messages[index].payload == payload) return false;
        messages[index].payload = payload;
    }
    if (!isWaiting[index]) {
        isWaiting[index] = true;
        order.push_back(index);
    }
    return true;
}

void RetainedMessages::sendAllAgain() {
    for (size_t index = 0; index < messages.size(); ++index) {
        if (isWaiting[index]) continue;
        isWaiting[index] = true;
        order.push_back(index);
    }
}

void RetainedMessages::taken() {
    isWaiting[order.front()] = false;
    order.pop_front();
}
