#include "fleet/retained_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> drain(RetainedMessages& retained) {
    std::vector<std::string> sent;
    while (retained.waiting()) {
        sent.push_back(retained.next().topic + " " + retained.next().payload);
        retained.taken();
    }
    return sent;
}

}  // namespace

TEST(RetainedMessages, OnlyAChangeWaitsAndAWaitingTopicGoesOnceWithItsNewestPayload) {
    RetainedMessages retained;
    EXPECT_TRUE(retained.set("s/1/availability", "online"));
    EXPECT_TRUE(retained.set("s/2/availability", "online"));
    EXPECT_FALSE(retained.set("s/1/availability", "online"));
    // turbine 1 failed and answered again before anything was sent
    EXPECT_TRUE(retained.set("s/1/availability", "offline"));
    EXPECT_TRUE(retained.set("s/1/availability", "online"));
    EXPECT_EQ(retained.waitingCount(), 2u);
    EXPECT_EQ(drain(retained),
              (std::vector<std::string>{"s/1/availability online", "s/2/availability online"}));

    EXPECT_FALSE(retained.set("s/2/availability", "online"));
    EXPECT_FALSE(retained.waiting());
    EXPECT_TRUE(retained.set("s/2/availability", "offline"));
    EXPECT_EQ(drain(retained), (std::vector<std::string>{"s/2/availability offline"}));
}

TEST(RetainedMessages, SendingAllAgainQueuesEveryTopicOnce) {
    RetainedMessages retained;
    retained.set("ha/sensor/a/config", "{}");
    retained.set("s/1/availability", "online");
    drain(retained);
    retained.set("s/1/availability", "offline");  // waiting already
    retained.sendAllAgain();
    EXPECT_EQ(drain(retained),
              (std::vector<std::string>{"s/1/availability offline", "ha/sensor/a/config {}"}));
    retained.sendAllAgain();
    retained.sendAllAgain();
    EXPECT_EQ(retained.waitingCount(), 2u);
}
