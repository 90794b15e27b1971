// The HTTP server under load (not a timed test; docs/web.md gives the
// figures): 50 clients asking /api/v1/site as fast as they are answered and
// 20 event-stream clients, against a server in a child process whose board
// of 10 turbines is published every second.  Prints each figure beside its
// goal: the p99 of /api/v1/site, the longest publish of a round (the board's
// publish and the server's copy of it, what a poll round would wait for) and
// the server's peak RSS.
//
//   web_load [SECONDS]   (default 10)
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "web/site_web_server.h"

namespace {

using Clock = std::chrono::steady_clock;

SiteSnapshot tenTurbines(int64_t round) {
    SiteSnapshot snapshot;
    snapshot.round = round;
    snapshot.roundTime = static_cast<int64_t>(std::time(nullptr));
    for (uint32_t k = 1; k <= 10; ++k) {
        TurbineView view;
        view.node = k;
        view.address = 100 + k;
        view.reachable = true;
        view.lastAnswerTime = snapshot.roundTime;
        view.lastRecord.command = "watch";
        view.lastRecord.turbine = view.address;
        view.lastRecord.fields = {
            {"node", int64_t{k}}, {"inverter", int64_t{100 + k}}, {"state", "Running"}};
        for (const char* name :
             {"power_w", "rpm", "input_v", "dc_v", "line1_v", "line2_v", "rise_v", "cpu1_temp_c",
              "cpu2_temp_c", "ambient_temp_c", "energy_wh", "wind_raw"})
            view.lastRecord.fields.push_back({name, static_cast<double>(round * k)});
        view.linkVerdict = "good";
        view.linkFigures = {{"signal_dbm", int64_t{-60}}, {"round_trip_median_ms", int64_t{45}}};
        snapshot.roundRecords.push_back(view.lastRecord);
        snapshot.turbines.push_back(view);
    }
    return snapshot;
}

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct ServerFigures {
    int port = 0;
    double longestPublishMs = 0;
    long peakRssKb = 0;
};

// The child: serves and publishes for `seconds`, then writes its figures.
[[noreturn]] void serve(int seconds, int out) {
    SnapshotBoard board;
    board.publish(tenTurbines(1));
    WebSettings settings;
    settings.enabled = true;
    settings.port = 0;
    std::string reason;
    std::unique_ptr<SiteWebServer> server = startSiteWebServer(settings, board, "", reason);
    ServerFigures figures;
    if (!server) {
        std::fprintf(stderr, "web_load: %s\n", reason.c_str());
        _exit(1);
    }
    figures.port = server->port();
    if (write(out, &figures, sizeof figures) != sizeof figures) _exit(1);
    for (int64_t round = 2; round <= seconds + 1; ++round) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        SiteSnapshot next = tenTurbines(round);
        const auto start = Clock::now();
        board.publish(std::move(next));
        const SiteSnapshot copy = board.current();  // what each request copies
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        figures.longestPublishMs = std::max(figures.longestPublishMs, ms);
    }
    server.reset();
    figures.peakRssKb = peakRssKb();
    if (write(out, &figures, sizeof figures) != sizeof figures) _exit(1);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        serve(seconds, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    ServerFigures started;
    if (read(pipeEnds[0], &started, sizeof started) != sizeof started) return 1;

    std::atomic<bool> done{false};
    std::atomic<long> streamEvents{0};
    std::vector<std::thread> streams;
    for (int i = 0; i < 20; ++i) {
        streams.emplace_back([&] {
            httplib::Client c("127.0.0.1", started.port);
            c.set_read_timeout(30, 0);
            c.Get("/events", [&](const char* data, size_t length) {
                const std::string text(data, length);
                for (size_t at = 0; (at = text.find("event: record", at)) != std::string::npos;
                     ++at)
                    ++streamEvents;
                return !done.load();
            });
        });
    }
    std::vector<std::vector<double>> latencies(50);
    std::atomic<long> failures{0};
    std::vector<std::thread> clients;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", started.port);
            c.set_read_timeout(30, 0);
            // Bounded: at most one request per 5 ms a client, for `seconds`.
            while (Clock::now() < end) {
                const auto start = Clock::now();
                const httplib::Result result = c.Get("/api/v1/site");
                if (!result || result->status != 200) ++failures;
                latencies[i].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    for (std::thread& client : clients) client.join();
    done = true;
    ServerFigures finished;
    const bool reported = read(pipeEnds[0], &finished, sizeof finished) == sizeof finished;
    for (std::thread& stream : streams) stream.join();
    int status = 0;
    waitpid(child, &status, 0);
    if (!reported) {
        std::fprintf(stderr, "web_load: the server gave no figures\n");
        return 1;
    }

    std::vector<double> all;
    for (const auto& one : latencies) all.insert(all.end(), one.begin(), one.end());
    std::sort(all.begin(), all.end());
    const double p99 = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    const double p50 = all.empty() ? 0 : all[all.size() / 2];
    std::printf(
        "web_load: %d s, 50 API clients, 20 event streams, 10 turbines a round each second\n",
        seconds);
    std::printf("  /api/v1/site requests        %zu (%ld failed), p50 %.2f ms\n", all.size(),
                failures.load(), p50);
    std::printf("  /api/v1/site p99             %8.2f ms    goal <= 20 ms   %s\n", p99,
                p99 <= 20 ? "met" : "MISSED");
    std::printf("  longest publish + copy       %8.3f ms    goal <= 10 ms   %s\n",
                finished.longestPublishMs, finished.longestPublishMs <= 10 ? "met" : "MISSED");
    std::printf("  server peak RSS              %8.1f MB    goal <= 40 MB   %s\n",
                static_cast<double>(finished.peakRssKb) / 1024,
                finished.peakRssKb <= 40 * 1024 ? "met" : "MISSED");
    std::printf("  record events received       %ld (of %d expected)\n", streamEvents.load(),
                20 * 10 * seconds);
    return 0;
}
