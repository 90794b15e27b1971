#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "history/history_writer.h"
#include "support/program_runner.h"
#include "web/history_series.h"
#include "web/web_fixture.h"

namespace {

using Json = nlohmann::json;

TEST(HistoryBuckets, EachBucketHasTheMinMaxAndMeanOfItsPoints) {
    std::vector<HistoryReader::Point> points;
    for (int64_t t = 0; t < 10; ++t) points.push_back({100 + t, SqlValue{t * 10}});
    points.push_back({110, SqlValue{std::string("text")}});  // not a number: left out
    points.push_back({111, SqlValue{nullptr}});
    const std::vector<HistoryBucket> buckets = bucketPoints(points, 100, 4);
    ASSERT_EQ(buckets.size(), 3u);
    EXPECT_EQ(buckets[0].time, 100);
    EXPECT_EQ(buckets[0].min, 0);
    EXPECT_EQ(buckets[0].max, 30);
    EXPECT_EQ(buckets[0].mean, 15);
    EXPECT_EQ(buckets[2].time, 108);
    EXPECT_EQ(buckets[2].mean, 85);

    // A day of 1 s points with the chosen step stays within the most points.
    std::vector<HistoryReader::Point> day;
    for (int64_t t = 0; t < 86400; ++t) day.push_back({t, SqlValue{static_cast<double>(t % 97)}});
    HistorySeriesQuery query;
    ASSERT_EQ(readHistorySeriesQuery({{"turbine", "1"}, {"from", "-1d"}}, 86400, query), "");
    EXPECT_LE(bucketPoints(day, query.from, query.step).size(), size_t(kMostHistoryPoints));
    EXPECT_GE(bucketPoints(day, query.from, query.step).size(),
              size_t(kMostHistoryPoints) * 9 / 10);
}

TEST(HistorySeriesQuery, ParametersAreReadOrRefusedByName) {
    const struct {
        std::multimap<std::string, std::string> parameters;
        const char* refusal;  // "" when taken
    } cases[] = {
        {{{"turbine", "2"}}, ""},
        {{{"turbine", "anemometer"}, {"fields", "anem_count_mean"}}, ""},
        {{}, "needs the parameter turbine"},
        {{{"turbine", "0"}}, "turbine='0'"},
        {{{"turbine", "x;drop"}}, "turbine='x;drop'"},
        {{{"turbine", "1"}, {"from", "yesterday"}}, "from='yesterday'"},
        {{{"turbine", "1"}, {"to", "2026-13-01"}}, "to='2026-13-01'"},
        {{{"turbine", "1"}, {"from", "now"}, {"to", "-1h"}}, "from='now': comes after to"},
        {{{"turbine", "1"}, {"fields", "power_w,,rpm"}}, "fields='power_w,,rpm'"},
        {{{"turbine", "1"}, {"fields", "Power"}}, "fields='Power'"},
        {{{"turbine", "1"}, {"step", "0"}}, "step='0'"},
        {{{"turbine", "1"}, {"step", "1"}}, "step='1': gives more than 2000 points"},
        {{{"turbine", "1"}, {"step", "60"}}, ""},
        {{{"turbine", "1"}, {"bucket", "60"}}, "'bucket'"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.refusal);
        HistorySeriesQuery query;
        const std::string reason = readHistorySeriesQuery(one.parameters, kWebNoon, query);
        if (*one.refusal == '\0') {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(one.refusal), std::string::npos) << reason;
        }
    }
}

TEST(SiteWebServer, HistoryServesTheStoreDownsampled) {
    const std::string marker = writeTempFile("web-history.folder", "");
    const std::string path = marker.substr(0, marker.rfind('/')) + "/web-history.sqlite";
    std::filesystem::remove(path);
    {
        HistoryWriter::Opening opening = HistoryWriter::open(path);
        ASSERT_TRUE(opening.writer) << opening.reason;
        // 20 rounds 10 s apart, the last at noon.
        for (int64_t i = 0; i < 20; ++i) {
            HistoryRound round;
            round.time = kWebNoon - 190 + 10 * i;
            round.rows.push_back(HistoryRow{
                "1", true, "", {{"power_w", int64_t{500 + i}}, {"rpm", int64_t{200 + i}}}});
            round.rows.push_back(HistoryRow{"2", false, "no answer after 4 attempts", {}});
            ASSERT_EQ(opening.writer->writeRound(round), "");
        }
    }
    SnapshotBoard board;
    board.publish(threeTurbines(1));
    std::unique_ptr<SiteWebServer> server = startTestServer(testWebSettings(), board, path);
    ASSERT_TRUE(server);
    httplib::Client c("127.0.0.1", server->port());

    httplib::Result raw = c.Get("/api/v1/history?turbine=1&from=-1h&fields=power_w,rpm");
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->status, 200) << raw->body;
    Json answer = Json::parse(raw->body);
    EXPECT_EQ(answer["turbine"], "1");
    EXPECT_EQ(answer["step_s"], 2);  // an hour in at most 2000 buckets
    ASSERT_EQ(answer["series"].size(), 2u);
    EXPECT_EQ(answer["series"][0]["field"], "power_w");
    EXPECT_EQ(answer["series"][0]["time"].size(), 20u);
    EXPECT_EQ(answer["series"][0]["time"].back(), kWebNoon);
    EXPECT_EQ(answer["series"][1]["mean"].back(), 219);

    httplib::Result coarse = c.Get("/api/v1/history?turbine=1&from=-200s&step=100");
    ASSERT_TRUE(coarse);
    answer = Json::parse(coarse->body);
    // Buckets from 11:56:40: the rounds 11:56:50..11:58:00, 11:58:20..11:59:50, 12:00:00.
    ASSERT_EQ(answer["series"][0]["time"].size(), 3u) << coarse->body;
    EXPECT_EQ(answer["series"][0]["min"][0], 500);
    EXPECT_EQ(answer["series"][0]["max"][0], 508);
    EXPECT_EQ(answer["series"][0]["mean"][0], 504);
    EXPECT_EQ(answer["series"][0]["time"][2], kWebNoon);

    // A turbine that never answered has its rows but no values; one the
    // history lacks is 404; a bad parameter 400.
    httplib::Result silent = c.Get("/api/v1/history?turbine=2");
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->status, 200);
    EXPECT_EQ(Json::parse(silent->body)["series"][0]["time"].size(), 0u);
    httplib::Result unknown = c.Get("/api/v1/history?turbine=9");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_NE(unknown->body.find("turbine='9'"), std::string::npos);
    httplib::Result bad = c.Get("/api/v1/history?turbine=1&step=abc");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(Json::parse(bad->body)["error"].get<std::string>().find("step='abc'"),
              std::string::npos);
}

TEST(SiteWebServer, AHistoryNotYetWrittenIs503UntilItIs) {
    SnapshotBoard board;
    std::unique_ptr<SiteWebServer> server =
        startTestServer(testWebSettings(), board, "/nonexistent/web/history.sqlite");
    ASSERT_TRUE(server);
    httplib::Client c("127.0.0.1", server->port());
    httplib::Result result = c.Get("/api/v1/history?turbine=1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_NE(result->body.find("/nonexistent/web/history.sqlite"), std::string::npos)
        << result->body;
}

}  // namespace
