// A stand-in for the monitor in the browser test: serves a board of three
// turbines that it updates every 200 ms with drifting values, over a history
// it wrote of the hour before, and changes the site on commands read from
// standard input, one a line:
//   silence K      turbine K stops answering
//   answer K       and answers again
//   adapter gone   the radio adapter is unplugged
//   adapter back   and plugged in again
//   quit           (or the end of the input)
// It writes "url http://127.0.0.1:PORT" on standard output once it listens.
//
//   site_board_server HISTORY_FILE [PORT]
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "history/history_writer.h"
#include "web/site_web_server.h"

namespace {

constexpr int kTurbines = 3;

double drift(int k, int64_t step) {
    return 600 + 150 * k + 120 * std::sin(static_cast<double>(step) / 7.0 + k);
}

Record watchRecord(int k, int64_t step) {
    Record record;
    record.command = "watch";
    record.turbine = static_cast<uint32_t>(100 + k);
    record.fields = {{"node", int64_t{k}},
                     {"inverter", int64_t{100 + k}},
                     {"state", "Running"},
                     {"power_w", static_cast<int64_t>(drift(k, step))},
                     {"rpm", static_cast<int64_t>(drift(k, step) / 3)},
                     {"input_v", 180.0 + static_cast<double>(step % 10)},
                     {"dc_v", 370.5},
                     {"line1_v", 240.0 + static_cast<double>(step % 5) / 10},
                     {"line2_v", 239.5},
                     {"cpu1_temp_c", 40.0 + k}};
    return record;
}

struct SiteState {
    std::mutex mutex;
    std::set<int> silenced;
    bool adapterPresent = true;
};

std::string writeHistory(const std::string& path, int64_t now) {
    std::filesystem::remove(path);
    HistoryWriter::Opening opening = HistoryWriter::open(path);
    if (!opening.writer) return opening.reason;
    for (int64_t i = 0; i < 120; ++i) {
        HistoryRound round;
        round.time = now - 3600 + 30 * i;
        for (int k = 1; k <= kTurbines; ++k)
            round.rows.push_back(HistoryRow{
                std::to_string(k), true, "", {{"power_w", static_cast<int64_t>(drift(k, i))}}});
        const std::string failed = opening.writer->writeRound(round);
        if (!failed.empty()) return failed;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: site_board_server HISTORY_FILE [PORT]\n");
        return 2;
    }
    const std::string history = argv[1];
    const int64_t start = static_cast<int64_t>(std::time(nullptr));
    if (const std::string failed = writeHistory(history, start); !failed.empty()) {
        std::fprintf(stderr, "site_board_server: %s\n", failed.c_str());
        return 1;
    }
    WebSettings settings;
    settings.enabled = true;
    settings.port = argc > 2 ? static_cast<uint16_t>(std::stoi(argv[2])) : 0;
    settings.heartbeatMs = 1000;

    SnapshotBoard board;
    SiteState state;
    std::string reason;
    std::unique_ptr<SiteWebServer> server = startSiteWebServer(settings, board, history, reason);
    if (!server) {
        std::fprintf(stderr, "site_board_server: %s\n", reason.c_str());
        return 1;
    }

    std::atomic<bool> done{false};
    std::thread poller([&] {
        SiteSnapshot snapshot;
        snapshot.adapterPath = "/dev/serial/by-id/usb-test-radio";
        for (int k = 1; k <= kTurbines; ++k) {
            TurbineView view;
            view.node = static_cast<uint32_t>(k);
            snapshot.turbines.push_back(view);
        }
        snapshot.anemometer.present = true;
        for (int64_t step = 1; !done; ++step) {
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            std::set<int> silenced;
            bool adapter = true;
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                silenced = state.silenced;
                adapter = state.adapterPresent;
            }
            snapshot.round = step;
            snapshot.roundTime = now;
            snapshot.adapterPresent = adapter;
            snapshot.roundRecords.clear();
            for (TurbineView& view : snapshot.turbines) {
                const int k = static_cast<int>(view.node);
                view.reachable = adapter && !silenced.count(k);
                if (view.reachable) {
                    view.address = static_cast<uint32_t>(100 + k);
                    view.lastAnswerTime = now;
                    view.lastRecord = watchRecord(k, step);
                    view.lastReason.clear();
                    view.linkVerdict = "good";
                    view.linkFigures = {{"signal_dbm", int64_t{-55 - k}}};
                    snapshot.roundRecords.push_back(view.lastRecord);
                } else {
                    view.lastReason =
                        adapter ? "no answer after 4 attempts" : "the adapter is gone";
                }
            }
            snapshot.anemometer.reachable = adapter;
            if (adapter) {
                snapshot.anemometer.lastAnswerTime = now;
                snapshot.anemometer.lastRecord.command = "watch anem";
                snapshot.anemometer.lastRecord.fields = {
                    {"count_mean", 40 + 20 * std::sin(static_cast<double>(step) / 5.0)}};
                snapshot.roundRecords.push_back(snapshot.anemometer.lastRecord);
            }
            snapshot.counters.polls += kTurbines;
            board.publish(snapshot);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    std::printf("url %s\n", server->url().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (line.rfind("silence ", 0) == 0) {
            state.silenced.insert(std::stoi(line.substr(8)));
        } else if (line.rfind("answer ", 0) == 0) {
            state.silenced.erase(std::stoi(line.substr(7)));
        } else if (line == "adapter gone") {
            state.adapterPresent = false;
        } else if (line == "adapter back") {
            state.adapterPresent = true;
        } else {
            std::fprintf(stderr, "site_board_server: no command '%s'\n", line.c_str());
        }
    }
    done = true;
    poller.join();
    server.reset();
    return 0;
}
