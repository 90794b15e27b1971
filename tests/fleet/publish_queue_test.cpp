#include "fleet/publish_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> drain(PublishQueue& queue) {
    std::vector<std::string> payloads;
    while (!queue.empty()) {
        payloads.push_back(queue.front().payload);
        queue.pop();
    }
    return payloads;
}

}  // namespace

TEST(PublishQueue, KeepsTheOrderAndDropsTheOldestWhenFull) {
    PublishQueue queue(3);
    std::vector<bool> dropped;
    for (int i = 1; i <= 5; ++i) dropped.push_back(queue.push({"t/1/status", std::to_string(i)}));
    EXPECT_EQ(dropped, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"3", "4", "5"}));
    // Emptied, it takes its full count again without dropping.
    EXPECT_FALSE(queue.push({"t/1/status", "6"}));
    EXPECT_EQ(queue.size(), 1u);
}
