#include "service/monitor_request.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/command_args.h"

namespace {

std::string readLine(const std::string& line, MonitorRequest& request) {
    LineArgs args;
    args.set(line.c_str());
    return readMonitorRequest(args, request);
}

TEST(MonitorRequest, TakesEveryWordInEitherForm) {
    MonitorRequest request;
    ASSERT_EQ(readLine("-n2.5 --count=4 --history /tmp/h.sqlite --keep-raw 7 --link-every 0 "
                       "--events-every=3 --no-anemometer --mqtt broker:1884 --topic wind/a "
                       "--user u --password-file /tmp/p --client-id a --ha-discovery=ha",
                       request),
              "");
    EXPECT_EQ(request.intervalSeconds, 2.5);
    EXPECT_EQ(request.rounds, 4);
    EXPECT_EQ(request.historyPath, "/tmp/h.sqlite");
    EXPECT_EQ(request.retention.rawSeconds, 7 * 86400);
    EXPECT_EQ(request.linkEvery, 0);
    EXPECT_EQ(request.eventsEvery, 3);
    EXPECT_FALSE(request.anemometer);
    EXPECT_TRUE(request.mqtt);
    EXPECT_EQ(request.broker.host, "broker");
    EXPECT_EQ(request.broker.port, 1884);
    EXPECT_EQ(request.broker.topicPrefix, "wind/a");
    EXPECT_EQ(request.passwordPath, "/tmp/p");
    EXPECT_EQ(request.broker.clientId, "a");
    EXPECT_TRUE(request.broker.haDiscovery);
    EXPECT_EQ(request.broker.discoveryPrefix, "ha");

    MonitorRequest defaults;
    ASSERT_EQ(readLine("", defaults), "");
    EXPECT_EQ(defaults.intervalSeconds, 10);
    EXPECT_EQ(defaults.rounds, 0);
    EXPECT_EQ(defaults.linkEvery, 60);
    EXPECT_EQ(defaults.eventsEvery, 6);
    EXPECT_TRUE(defaults.anemometer);
    EXPECT_FALSE(defaults.mqtt);
}

TEST(MonitorRequest, RefusesAWrongWordNamingIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"-n 0", "monitor -n needs seconds above 0, at most 86400"},
        {"-n 86401", "monitor -n needs seconds above 0, at most 86400"},
        {"--count 1.5", "monitor --count needs a whole number of rounds, at least 1"},
        {"--count 0", "monitor --count needs a whole number of rounds, at least 1"},
        {"--history", "monitor --history needs a file name"},
        {"--keep-raw 0", "monitor --keep-raw needs days from 1 to 365, not '0'"},
        {"--link-every -1", "monitor --link-every needs a whole number of rounds (0: never)"},
        {"--events-every x", "monitor --events-every needs a whole number of rounds (0: never)"},
        {"--topic wind", "monitor --topic needs --mqtt HOST[:PORT]"},
        {"--mqtt b --password-file /tmp/p", "monitor --password-file needs --user"},
        {"--no-anemometer=1",
         "monitor does not take '--no-anemometer=1' ([-n SECONDS] [--count N] [--history FILE] "
         "[--keep-raw DAYS] [--link-every N] [--events-every N] [--no-anemometer] [--mqtt "
         "HOST[:PORT] [--topic PREFIX] [--user NAME --password-file FILE] [--client-id ID] "
         "[--ha-discovery[=PREFIX]]] [--listen [ADDR:]PORT [--http-password-file FILE] "
         "[--wind-per-count M/S]])"},
        // The site page's words are the web server's own.
        {"--listen 127.0.0.1:99999",
         "monitor --listen '127.0.0.1:99999': the port is a number from 0 to 65535"},
        {"-n 5 --wind-per-count x",
         "monitor --wind-per-count 'x': the m/s of one count is a number above 0 and at most 100"},
    };
    for (const auto& [line, reason] : cases) {
        MonitorRequest request;
        EXPECT_EQ(readLine(line, request), reason) << line;
    }
}

}  // namespace
