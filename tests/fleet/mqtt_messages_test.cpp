#include "fleet/mqtt_messages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/json_record_writer.h"

TEST(MqttMessages, TopicsNameTheTurbineAndThePoller) {
    EXPECT_EQ(statusTopic("site/north", "3"), "site/north/3/status");
    EXPECT_EQ(statusTopic("site/north", "anemometer"), "site/north/anemometer/status");
    EXPECT_EQ(stateTopic("turbinectl", "ws-7"), "turbinectl/poller/ws-7/state");
}

TEST(MqttMessages, PayloadsAreTheJsonObjectsWithTheRoundLast) {
    Record record;
    record.command = "watch";
    record.turbine = 102;
    record.fields = {{"node", int64_t{2}},
                     {"inverter", int64_t{102}},
                     {"power_w", int64_t{559}},
                     {"state", std::string("Running")}};
    const int64_t hostTime = 1797249600;  // 2026-12-14T12:00:00Z
    const std::string status = statusPayload(record, hostTime, 7);
    const auto object = nlohmann::ordered_json::parse(status);
    EXPECT_EQ(object["round"], 7);
    EXPECT_EQ(object.items().begin().key(), "command");
    auto withoutRound = object;
    withoutRound.erase("round");
    EXPECT_EQ(withoutRound.dump(), jsonRecordLine(record, hostTime));

    const RecordFailure failure{
        "watch", 0, "no answer from turbine 0 after 4 attempts", {{"node", int64_t{3}}}};
    const std::string failedText = failurePayload(failure, hostTime, 12);
    const auto failed = nlohmann::json::parse(failedText);
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["turbine"], 0);
    EXPECT_EQ(failed["node"], 3);
    EXPECT_EQ(failed["reason"], failure.reason);
    EXPECT_EQ(failed["round"], 12);
    // The node before the reason, as a record has it before its values; the round last.
    EXPECT_NE(failedText.find("\"ok\":false,\"node\":3,\"reason\":"), std::string::npos)
        << failedText;
}
