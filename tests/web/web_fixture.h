#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "web/site_snapshot.h"
#include "web/site_web_server.h"

// 2026-12-14T12:00:00Z: the snapshots of the tests are taken here.
inline constexpr int64_t kWebNoon = 1797249600;
inline int64_t webNoon() {
    return kWebNoon;
}

// A watch record of node k as the monitor keeps it.
inline Record watchRecord(uint32_t node, int64_t power, double line1) {
    Record record;
    record.command = "watch";
    record.turbine = 100 + node;
    record.fields = {{"node", int64_t{node}}, {"inverter", int64_t{100 + node}},
                     {"state", "Running"},    {"power_w", power},
                     {"rpm", int64_t{250}},   {"line1_v", line1},
                     {"cpu1_temp_c", 41.5},   {"note", "caf\xc3\xa9"}};
    return record;
}

// Three turbines; the second silent since 30 s before the round.
inline SiteSnapshot threeTurbines(int64_t round) {
    SiteSnapshot snapshot;
    snapshot.round = round;
    snapshot.roundTime = kWebNoon;
    snapshot.adapterPath = "/dev/serial/by-id/usb-radio";
    for (uint32_t k = 1; k <= 3; ++k) {
        TurbineView view;
        view.node = k;
        view.address = 100 + k;
        view.reachable = k != 2;
        view.lastAnswerTime = k == 2 ? kWebNoon - 30 : kWebNoon;
        view.lastRecord = watchRecord(k, 700 + 10 * k + round, 240.5);
        view.lastReason = k == 2 ? "no answer after 4 attempts" : "";
        view.linkVerdict = "good";
        view.linkFigures = {{"signal_dbm", int64_t{-61}}, {"round_trip_median_ms", int64_t{40}}};
        snapshot.turbines.push_back(view);
        if (view.reachable) snapshot.roundRecords.push_back(view.lastRecord);
    }
    snapshot.anemometer.present = true;
    snapshot.anemometer.reachable = true;
    snapshot.anemometer.lastAnswerTime = kWebNoon;
    snapshot.anemometer.lastRecord.command = "watch anem";
    snapshot.anemometer.lastRecord.fields = {{"count_mean", 42.0}};
    snapshot.roundRecords.push_back(snapshot.anemometer.lastRecord);
    snapshot.counters = {30, 27, 3, 0};
    return snapshot;
}

inline WebSettings testWebSettings() {
    WebSettings settings;
    settings.enabled = true;
    settings.port = 0;
    settings.heartbeatMs = 100;
    settings.clock = webNoon;
    return settings;
}

inline std::unique_ptr<SiteWebServer> startTestServer(const WebSettings& settings,
                                                      const SnapshotBoard& board,
                                                      const std::string& history = "") {
    std::string reason;
    std::unique_ptr<SiteWebServer> server = startSiteWebServer(settings, board, history, reason);
    EXPECT_TRUE(server) << reason;
    return server;
}
