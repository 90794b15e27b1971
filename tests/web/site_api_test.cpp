#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <nlohmann/json.hpp>
#include <thread>

#include "output/json_record_writer.h"
#include "support/program_runner.h"
#include "web/metrics_text_parser.h"
#include "web/web_fixture.h"

namespace {

using Json = nlohmann::json;

struct ServedSite : ::testing::Test {
    void SetUp() override {
        board.publish(threeTurbines(7));
        server = startTestServer(testWebSettings(), board);
        ASSERT_TRUE(server);
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(30, 0);
        return c;
    }
    SnapshotBoard board;
    std::unique_ptr<SiteWebServer> server;
};

Json bodyOf(const httplib::Result& result) {
    EXPECT_TRUE(result) << httplib::to_string(result.error());
    if (!result) return Json();
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    return Json::parse(result->body);
}

TEST_F(ServedSite, SiteGivesEveryTurbineWithItsAgeReachabilityRecordAndLink) {
    const httplib::Result result = client().Get("/api/v1/site");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const Json site = bodyOf(result);
    EXPECT_EQ(site["api_version"], 1);
    EXPECT_EQ(site["round"], 7);
    EXPECT_EQ(site["adapter"]["present"], true);
    ASSERT_EQ(site["turbines"].size(), 3u);
    const Json& second = site["turbines"][1];
    EXPECT_EQ(second["node"], 2);
    EXPECT_EQ(second["address"], 102);
    EXPECT_EQ(second["reachable"], false);
    EXPECT_EQ(second["data_age_s"], 30);
    EXPECT_EQ(second["reason"], "no answer after 4 attempts");
    EXPECT_EQ(second["link"]["verdict"], "good");
    EXPECT_EQ(second["link"]["figures"]["signal_dbm"], -61);
    EXPECT_EQ(site["turbines"][0]["data_age_s"], 0);
    // The nested record is the object --json writes for it, to the byte.
    const TurbineView first = board.current().turbines[0];
    EXPECT_EQ(site["turbines"][0]["record"],
              Json::parse(jsonRecordLine(first.lastRecord, kWebNoon)));
    EXPECT_EQ(site["anemometer"]["wind_per_count_m_s"], 0.1);
    EXPECT_DOUBLE_EQ(site["anemometer"]["wind_m_s"].get<double>(), 4.2);
    EXPECT_EQ(site["counters"]["failed"], 3);
    // The adapter's path is shown; nothing of a password ever is.
    EXPECT_EQ(site["adapter"]["path"], "/dev/serial/by-id/usb-radio");
}

TEST_F(ServedSite, ATurbineIsItsLastRecordExactlyAsJsonWritesIt) {
    const httplib::Result result = client().Get("/api/v1/turbines/103");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, jsonRecordLine(board.current().turbines[2].lastRecord, kWebNoon));

    const struct {
        const char* path;
        int status;
        const char* named;
    } refusals[] = {
        {"/api/v1/turbines/999", 404, "999"},
        {"/api/v1/turbines/abc", 400, "'abc'"},
        {"/api/v1/turbines/0", 400, "'0'"},
        {"/api/v1/turbines/99999999999", 400, "'99999999999'"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        const httplib::Result refused = client().Get(refusal.path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, refusal.status);
        EXPECT_NE(bodyOf(refused)["error"].get<std::string>().find(refusal.named),
                  std::string::npos);
    }
}

TEST_F(ServedSite, EventsSinceAnIndexOrATime) {
    SiteSnapshot snapshot = threeTurbines(8);
    for (int64_t index = 1; index <= 4; ++index) {
        EventView event;
        event.node = 1;
        event.address = 101;
        event.index = index;
        event.seenTime = kWebNoon - 100 + 25 * index;
        event.record.command = "inv event";
        event.record.turbine = 101;
        event.record.fields = {{"index", index}, {"code", int64_t{17}}};
        snapshot.events.push_back(event);
    }
    board.publish(snapshot);
    const struct {
        const char* query;
        std::vector<int64_t> indexes;
    } cases[] = {
        {"", {1, 2, 3, 4}},
        {"?since=2", {3, 4}},
        {"?since=4", {}},
        {"?since=2026-12-14T11:59:10Z", {2, 3, 4}},  // seen at 11:59:10 and after
        {"?since=2026-12-14T11:59:11Z", {3, 4}},
        {"?since=-50s", {2, 3, 4}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.query);
        const Json answer = bodyOf(client().Get(std::string("/api/v1/events") + one.query));
        std::vector<int64_t> indexes;
        for (const Json& event : answer["events"]) indexes.push_back(event["index"]);
        EXPECT_EQ(indexes, one.indexes);
    }
    const Json first = bodyOf(client().Get("/api/v1/events?since=3"))["events"][0];
    EXPECT_EQ(first["record"],
              Json::parse(jsonRecordLine(snapshot.events[3].record, snapshot.events[3].seenTime)));
}

TEST_F(ServedSite, RefusalsAreJsonNamingWhatWasWrong) {
    const struct {
        const char* method;
        const char* path;
        int status;
        const char* named;
    } cases[] = {
        {"GET", "/api/v1/events?since=yesterday", 400, "since='yesterday'"},
        {"GET", "/api/v1/events?from=1", 400, "'from'"},
        {"GET", "/api/v1/nothing", 404, "/api/v1/nothing"},
        {"GET", "/api/v2/site", 404, "/api/v2/site"},
        {"GET", "/favicon.ico", 404, "/favicon.ico"},
        {"POST", "/api/v1/site", 405, "POST"},
        {"DELETE", "/api/v1/turbines/101", 405, "DELETE"},
        {"PUT", "/", 405, "PUT"},
        {"GET", "/api/v1/history?turbine=1", 404, "no history"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.method) + " " + one.path);
        httplib::Client c = client();
        httplib::Result result = std::string(one.method) == "GET"      ? c.Get(one.path)
                                 : std::string(one.method) == "POST"   ? c.Post(one.path)
                                 : std::string(one.method) == "DELETE" ? c.Delete(one.path)
                                                                       : c.Put(one.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, one.status);
        EXPECT_NE(bodyOf(result)["error"].get<std::string>().find(one.named), std::string::npos)
            << result->body;
        if (one.status == 405) {
            EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD");
        }
    }
}

TEST_F(ServedSite, ThePageAndItsFilesComeFromTheProgram) {
    const httplib::Result page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("name=\"viewport\""), std::string::npos);
    for (const char* path :
         {"/site.js", "/vendor/uplot/uPlot.iife.min.js", "/vendor/uplot/LICENSE"}) {
        SCOPED_TRACE(path);
        const httplib::Result asset = client().Get(path);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->status, 200);
        EXPECT_GT(asset->body.size(), 500u);
    }
    // No page file reaches outside the server.
    EXPECT_EQ(page->body.find("http"), std::string::npos);
}

TEST_F(ServedSite, MetricsFollowTheTextFormat) {
    SiteSnapshot snapshot = threeTurbines(9);
    snapshot.turbines[0].linkVerdict = "weak \"edge\"\\ of\nrange";
    board.publish(snapshot);
    const httplib::Result result = client().Get("/metrics");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const ParsedMetrics metrics = parseMetricsText(result->body);
    EXPECT_TRUE(metrics.errors.empty()) << ::testing::PrintToString(metrics.errors);
    EXPECT_EQ(metrics.values("turbinectl_turbine_power_watts", {{"turbine", "101"}, {"node", "1"}}),
              std::vector<double>{719});
    EXPECT_EQ(metrics.values("turbinectl_turbine_reachable", {{"node", "2"}}),
              std::vector<double>{0});
    EXPECT_EQ(metrics.values("turbinectl_turbine_data_age_seconds", {{"node", "2"}}),
              std::vector<double>{30});
    EXPECT_EQ(metrics.values("turbinectl_turbine_line1_volts", {{"node", "3"}}),
              std::vector<double>{240.5});
    EXPECT_EQ(metrics.values("turbinectl_link_signal_dbm", {{"node", "3"}}),
              std::vector<double>{-61});
    EXPECT_EQ(metrics.values("turbinectl_link_verdict", {{"verdict", "weak \"edge\"\\ of\nrange"}}),
              std::vector<double>{1});
    EXPECT_EQ(metrics.values("turbinectl_polls_failed_total"), std::vector<double>{3});
    EXPECT_EQ(metrics.values("turbinectl_adapter_present"), std::vector<double>{1});
    EXPECT_EQ(metrics.types.at("turbinectl_polls_total"), "counter");
    EXPECT_EQ(metrics.types.at("turbinectl_turbine_power_watts"), "gauge");
}

TEST(MetricsTextParser, RefusesWhatAScraperWouldNot) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"a 1\n", "sample before its HELP and TYPE"},
        {"# HELP a x\n# TYPE a gauge\na{l=\"x\\t\"} 1\n", "bad labels"},
        {"# HELP a x\n# TYPE a gauge\na{l=x} 1\n", "bad labels"},
        {"# HELP a x\n# TYPE a gauge\na 1,5\n", "bad value"},
        {"# HELP a x\n# TYPE a gauge\na 1\n# HELP b y\n# TYPE b gauge\nb 1\na 2\n", "split"},
        {"# HELP a x\n# TYPE a gauge\na 1\n# TYPE a gauge\n", "twice"},
        {"# HELP a x\n# TYPE a gauge\n\n", "neither"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.text);
        const ParsedMetrics parsed = parseMetricsText(one.text);
        ASSERT_FALSE(parsed.errors.empty());
        EXPECT_NE(parsed.errors[0].find(one.why), std::string::npos) << parsed.errors[0];
    }
}

// Reads an event stream on a thread of its own until told to stop; a
// heartbeat comes every 100 ms, so a stop is seen soon.
struct StreamReader {
    explicit StreamReader(int port) : port(port) {
        thread = std::thread([this] {
            httplib::Client c("127.0.0.1", this->port);
            c.set_read_timeout(30, 0);
            httplib::Result result = c.Get("/events", [this](const char* data, size_t length) {
                std::lock_guard<std::mutex> lock(mutex);
                text.append(data, length);
                changed.notify_all();
                return !stop;
            });
            std::lock_guard<std::mutex> lock(mutex);
            status = result ? result->status : -1;
            ended = true;
            changed.notify_all();
        });
    }
    ~StreamReader() {
        stop = true;
        thread.join();
    }
    // Waits (up to 30 s) until `until` holds of the text read so far.
    template <class Until>
    bool waitFor(Until until) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return until(text) || ended;
        }) && until(text);
    }
    std::string read() {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }

    int port;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    bool ended = false;
    int status = 0;
    std::thread thread;
};

std::vector<std::pair<std::string, std::string>> streamEvents(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> events;
    size_t start = 0;
    for (size_t end; (end = text.find("\n\n", start)) != std::string::npos; start = end + 2) {
        std::string event, data;
        const std::string block = text.substr(start, end - start);
        size_t at = 0;
        while (at < block.size()) {
            const size_t stop = std::min(block.find('\n', at), block.size());
            const std::string line = block.substr(at, stop - at);
            if (line.rfind("event: ", 0) == 0) event = line.substr(7);
            if (line.rfind("data: ", 0) == 0) data = line.substr(6);
            at = stop + 1;
        }
        if (!event.empty()) events.emplace_back(event, data);
    }
    return events;
}

TEST_F(ServedSite, TheStreamCarriesEachRecordOfANewRoundAndTheAdapter) {
    StreamReader reader(server->port());
    ASSERT_TRUE(reader.waitFor(
        [](const std::string& t) { return t.find(": turbinectl round 7") != std::string::npos; }));
    SiteSnapshot next = threeTurbines(8);
    board.publish(next);
    ASSERT_TRUE(reader.waitFor([](const std::string& t) { return streamEvents(t).size() >= 3; }));
    SiteSnapshot gone = threeTurbines(9);
    gone.adapterPresent = false;
    gone.roundRecords.clear();
    board.publish(gone);
    ASSERT_TRUE(reader.waitFor([](const std::string& t) { return streamEvents(t).size() >= 4; }));
    // Heartbeats keep coming between rounds.
    ASSERT_TRUE(reader.waitFor(
        [](const std::string& t) { return t.find(": heartbeat\n\n") != std::string::npos; }));

    const auto events = streamEvents(reader.read());
    ASSERT_EQ(events.size(), 4u) << reader.read();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].first, "record");
        EXPECT_EQ(events[i].second, jsonRecordLine(next.roundRecords[i], next.roundTime));
    }
    EXPECT_EQ(events[3].first, "adapter");
    EXPECT_EQ(Json::parse(events[3].second)["present"], false);
}

TEST(SiteWebServer, AStreamBeyondTheCapIs503WhilePlainRequestsAreStillAnswered) {
    SnapshotBoard board;
    board.publish(threeTurbines(1));
    WebSettings settings = testWebSettings();
    settings.streamCap = 8;
    settings.plainThreads = 2;
    std::unique_ptr<SiteWebServer> server = startTestServer(settings, board);
    ASSERT_TRUE(server);
    std::vector<std::unique_ptr<StreamReader>> streams;
    for (int i = 0; i < 8; ++i) streams.push_back(std::make_unique<StreamReader>(server->port()));
    for (auto& stream : streams)
        ASSERT_TRUE(stream->waitFor([](const std::string& t) { return !t.empty(); }));

    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(30, 0);
    const httplib::Result ninth = c.Get("/events");
    ASSERT_TRUE(ninth);
    EXPECT_EQ(ninth->status, 503);
    EXPECT_NE(Json::parse(ninth->body)["error"].get<std::string>().find("8 event streams"),
              std::string::npos);
    for (int i = 0; i < 6; ++i) {
        const httplib::Result plain = c.Get("/api/v1/site");
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->status, 200);
    }
    // A place given back is taken again: the server sees the stream closed
    // at its next heartbeat or the one after.
    streams.pop_back();
    bool accepted = false;
    for (int attempt = 0; attempt < 100 && !accepted; ++attempt) {
        StreamReader again(server->port());
        accepted = again.waitFor(
            [](const std::string& t) { return t.find(": turbinectl") != std::string::npos; });
        if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(accepted);
}

TEST(SiteWebServer, BasicAuthAsksForThePasswordOfTheFile) {
    SnapshotBoard board;
    board.publish(threeTurbines(1));
    WebSettings settings = testWebSettings();
    settings.passwordFile = writeTempFile("web-password", "s3cret pass\r\nsecond line\n");
    std::unique_ptr<SiteWebServer> server = startTestServer(settings, board);
    ASSERT_TRUE(server);
    const struct {
        const char* user;
        const char* password;
        int status;
    } cases[] = {
        {nullptr, nullptr, 401}, {"site", "s3cret pass", 200},   {"anyone", "s3cret pass", 200},
        {"site", "s3cret", 401}, {"site", "s3cret pass\r", 401}, {"site", "second line", 401},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.password ? one.password : "(none)");
        for (const char* path : {"/api/v1/site", "/metrics", "/"}) {
            httplib::Client c("127.0.0.1", server->port());
            if (one.user) c.set_basic_auth(one.user, one.password);
            const httplib::Result result = c.Get(path);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, one.status) << path;
            if (one.status == 401) {
                EXPECT_EQ(result->get_header_value("WWW-Authenticate"),
                          "Basic realm=\"turbinectl\"");
                EXPECT_EQ(result->body.find("s3cret"), std::string::npos);
            }
        }
    }
}

TEST(SiteWebServer, StartRefusalsNameTheFileOrAddress) {
    SnapshotBoard board;
    const struct {
        const char* host;
        const char* passwordText;  // null: no password file
        const char* named;
    } cases[] = {
        {"127.0.0.1", "", "has an empty first line"},
        {"no-such-host.invalid", nullptr, "--listen no-such-host.invalid"},
        {"192.0.2.1", nullptr, "--listen 192.0.2.1"},  // an address of no machine here
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.named);
        WebSettings settings = testWebSettings();
        settings.host = one.host;
        if (one.passwordText)
            settings.passwordFile = writeTempFile("web-empty-password", one.passwordText);
        std::string reason;
        EXPECT_FALSE(startSiteWebServer(settings, board, "", reason));
        EXPECT_NE(reason.find(one.named), std::string::npos) << reason;
        if (one.passwordText) {
            EXPECT_NE(reason.find(settings.passwordFile), std::string::npos);
        }
    }
    WebSettings missing = testWebSettings();
    missing.passwordFile = "/nonexistent/web-password";
    std::string reason;
    EXPECT_FALSE(startSiteWebServer(missing, board, "", reason));
    EXPECT_NE(reason.find("/nonexistent/web-password"), std::string::npos) << reason;
}

}  // namespace
