#include "web/site_web_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "cli/broker_words.h"
#include "history/history_reader.h"
#include "history/history_time_words.h"
#include "web/basic_auth.h"
#include "web/history_series.h"
#include "web/site_json.h"
#include "web/site_metrics.h"
#include "web/web_assets.h"

namespace {

constexpr const char* kJson = "application/json";

struct BoundAddress {
    std::string numeric;  // as getnameinfo writes it
    bool loopback = false;
    bool ipv6 = false;
    std::string reason;
};

// The first address the host gives, as a numeric text for the library to
// bind, so the warning and the bound socket speak of the same address.
BoundAddress resolveListenHost(const std::string& host) {
    BoundAddress bound;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || !found) {
        bound.reason = "--listen " + host + ": " + gai_strerror(error);
        return bound;
    }
    char text[NI_MAXHOST] = {};
    getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    bound.numeric = text;
    if (found->ai_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        bound.loopback = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    } else if (found->ai_family == AF_INET6) {
        bound.ipv6 = true;
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        bound.loopback = IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    freeaddrinfo(found);
    return bound;
}

bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

void answerJson(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, kJson);
}

// The library listens with a backlog of 5 (CPPHTTPLIB_LISTEN_BACKLOG, fixed
// when Debian built it): with one request a connection, 50 clients connecting
// at once overflowed it, and a refused SYN waits a second before it is sent
// again.  listen(2) on a listening socket sets its backlog anew.
class WideBacklogServer : public httplib::Server {
  public:
    void widenBacklog(int connections) { ::listen(svr_sock_, connections); }
};

class HttpSiteServer : public SiteWebServer {
  public:
    HttpSiteServer(const WebSettings& settings, const SnapshotBoard& board, std::string historyPath,
                   std::string password)
        : settings(settings),
          board(board),
          historyPath(std::move(historyPath)),
          password(std::move(password)) {}

    ~HttpSiteServer() override {
        stopping = true;
        server.stop();
        if (acceptThread.joinable()) acceptThread.join();
    }

    int port() const override { return boundPort; }
    std::string url() const override {
        return "http://" + (ipv6 ? "[" + boundHost + "]" : boundHost) + ":" +
               std::to_string(boundPort);
    }

    std::string start(const BoundAddress& address) {
        boundHost = address.numeric;
        ipv6 = address.ipv6;
        const size_t threads = static_cast<size_t>(settings.plainThreads + settings.streamCap);
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        server.set_keep_alive_max_count(1);
        server.set_read_timeout(5, 0);
        server.set_write_timeout(5, 0);
        server.set_tcp_nodelay(true);
        route();
        const std::string where = url();
        if (settings.port == 0) {
            boundPort = server.bind_to_any_port(boundHost);
            if (boundPort <= 0) return "--listen " + boundHost + ": cannot bind any port";
        } else {
            boundPort = settings.port;
            if (!server.bind_to_port(boundHost, settings.port))
                return "--listen " + boundHost + ":" + std::to_string(settings.port) +
                       ": cannot bind (in use, or not an address of this machine)";
        }
        server.widenBacklog(SOMAXCONN);
        acceptThread = std::thread([this] { server.listen_after_bind(); });
        return "";
    }

  private:
    int64_t now() const {
        return settings.clock ? settings.clock() : static_cast<int64_t>(std::time(nullptr));
    }

    void route() {
        server.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                if (request.method != "GET" && request.method != "HEAD") {
                    response.set_header("Allow", "GET, HEAD");
                    answerJson(response, 405,
                               errorJson("method " + request.method + " is not allowed on " +
                                         request.path + ": the server only reads (GET)"));
                    return httplib::Server::HandlerResponse::Handled;
                }
                if (!password.empty() &&
                    !basicAuthAccepts(request.get_header_value("Authorization"), password)) {
                    response.set_header("WWW-Authenticate", "Basic realm=\"turbinectl\"");
                    answerJson(response, 401,
                               errorJson("this site asks for its password (basic auth)"));
                    return httplib::Server::HandlerResponse::Handled;
                }
                return httplib::Server::HandlerResponse::Unhandled;
            });
        server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) return;
            if (response.status == 404) {
                answerJson(response, 404, errorJson("no such path: " + request.path));
            } else {
                answerJson(response, response.status,
                           errorJson("the request could not be served (" +
                                     std::to_string(response.status) + ")"));
            }
        });
        server.set_exception_handler(
            [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
                answerJson(response, 500, errorJson("the request failed inside the server"));
            });

        server.Get("/api/v1/site", [this](const httplib::Request&, httplib::Response& response) {
            answerJson(response, 200, siteJson(board.current(), now(), settings.windPerCount));
        });
        server.Get("/api/v1/turbines/([^/]*)",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       serveTurbine(request.matches[1].str(), response);
                   });
        server.Get("/api/v1/events",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       serveEvents(request, response);
                   });
        server.Get("/api/v1/history",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       serveHistory(request, response);
                   });
        server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content(siteMetricsText(board.current(), now()),
                                 "text/plain; version=0.0.4; charset=utf-8");
        });
        server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
            serveStream(response);
        });
        server.Get("/(.*)", [](const httplib::Request& request, httplib::Response& response) {
            const std::string path = request.path == "/" ? "/index.html" : request.path;
            for (const WebAsset& asset : webAssets()) {
                if (path != asset.path) continue;
                response.set_header("Cache-Control", "no-cache");
                response.set_header("X-Content-Type-Options", "nosniff");
                response.set_content(asset.bytes().data(), asset.size, asset.contentType);
                return;
            }
            answerJson(response, 404, errorJson("no such path: " + request.path));
        });
    }

    void serveTurbine(const std::string& text, httplib::Response& response) {
        uint32_t address = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, address);
        if (text.empty() || error != std::errc() || stop != end || address == 0) {
            answerJson(
                response, 400,
                errorJson("turbine address '" + text + "' is not an inverter address (1 and up)"));
            return;
        }
        const std::optional<std::string> record = turbineRecordJson(board.current(), address);
        if (!record) {
            answerJson(response, 404,
                       errorJson("no turbine of address " + text + " has answered this monitor"));
            return;
        }
        answerJson(response, 200, *record);
    }

    void serveEvents(const httplib::Request& request, httplib::Response& response) {
        EventsSince since;
        for (const auto& [name, value] : request.params) {
            if (name != "since") {
                answerJson(response, 400,
                           errorJson("events parameter '" + name + "' is not since"));
                return;
            }
            int64_t index = 0;
            const char* end = value.data() + value.size();
            const auto [stop, error] = std::from_chars(value.data(), end, index);
            if (!value.empty() && error == std::errc() && stop == end) {
                since = {EventsSince::Kind::Index, index};
            } else if (const std::optional<int64_t> time = historyTimeOfWord(value, now())) {
                since = {EventsSince::Kind::Time, *time};
            } else {
                answerJson(
                    response, 400,
                    errorJson("events parameter since='" + value +
                              "': an event index, or a time as 2026-12-31T10:00:00Z or -2h"));
                return;
            }
        }
        answerJson(response, 200, eventsJson(board.current(), since));
    }

    void serveHistory(const httplib::Request& request, httplib::Response& response) {
        HistorySeriesQuery query;
        const std::string wrong = readHistorySeriesQuery(request.params, now(), query);
        if (!wrong.empty()) {
            answerJson(response, 400, errorJson(wrong));
            return;
        }
        if (historyPath.empty()) {
            answerJson(response, 404, errorJson("this monitor keeps no history"));
            return;
        }
        std::lock_guard<std::mutex> lock(historyMutex);
        if (!history) {
            HistoryReader::Opening opening = HistoryReader::open(historyPath);
            if (!opening.reader) {
                answerJson(response, 503, errorJson(opening.reason));
                return;
            }
            history = std::move(opening.reader);
        }
        const HistorySeriesAnswer answer = historySeriesJson(*history, query);
        answerJson(response, answer.status, answer.body);
    }

    // A stream holds a pool thread for its life, so the count is checked
    // before the thread is given to it; the releaser gives the place back
    // when the response is done with, however the stream ended.
    void serveStream(httplib::Response& response) {
        if (openStreams.fetch_add(1) >= settings.streamCap) {
            openStreams.fetch_sub(1);
            response.set_header("Retry-After", "10");
            answerJson(response, 503,
                       errorJson("already " + std::to_string(settings.streamCap) +
                                 " event streams open, the most this server serves"));
            return;
        }
        const SiteSnapshot first = board.current();
        struct StreamState {
            int64_t round = 0;
            bool adapterPresent = true;
            bool greeted = false;
            std::chrono::steady_clock::time_point lastWrite;
        };
        auto state = std::make_shared<StreamState>();
        state->round = first.round;
        state->adapterPresent = first.adapterPresent;
        state->lastWrite = std::chrono::steady_clock::now();
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Accel-Buffering", "no");
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, state](size_t, httplib::DataSink& sink) { return streamStep(*state, sink); },
            [this](bool) { openStreams.fetch_sub(1); });
    }

    template <class State>
    bool streamStep(State& state, httplib::DataSink& sink) {
        if (!state.greeted) {
            state.greeted = true;
            const std::string hello =
                "retry: 3000\n: turbinectl round " + std::to_string(state.round) + "\n\n";
            return sink.write(hello.data(), hello.size());
        }
        const auto heartbeat = std::chrono::milliseconds(settings.heartbeatMs);
        // Waits in slices, so a server being destroyed ends its streams soon.
        while (!stopping) {
            const auto due = state.lastWrite + heartbeat;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                due - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                state.lastWrite = std::chrono::steady_clock::now();
                static constexpr char kHeartbeat[] = ": heartbeat\n\n";
                return sink.write(kHeartbeat, sizeof kHeartbeat - 1);
            }
            const std::optional<SiteSnapshot> next =
                board.waitNewer(state.round, std::min(left, std::chrono::milliseconds(200)));
            if (!next) {
                if (board.closed()) break;
                continue;
            }
            state.round = next->round;
            std::string text;
            if (next->adapterPresent != state.adapterPresent) {
                state.adapterPresent = next->adapterPresent;
                text += "event: adapter\ndata: " + adapterJson(*next) + "\n\n";
            }
            for (const Record& record : next->roundRecords)
                text += "event: record\ndata: " + roundRecordJson(record, next->roundTime) + "\n\n";
            if (text.empty()) continue;
            state.lastWrite = std::chrono::steady_clock::now();
            return sink.write(text.data(), text.size());
        }
        sink.done();
        return true;
    }

    const WebSettings settings;
    const SnapshotBoard& board;
    const std::string historyPath;
    const std::string password;

    WideBacklogServer server;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    std::atomic<int> openStreams{0};
    std::string boundHost;
    bool ipv6 = false;
    int boundPort = 0;

    std::mutex historyMutex;
    std::unique_ptr<HistoryReader> history;
};

}  // namespace

std::unique_ptr<SiteWebServer> startSiteWebServer(const WebSettings& settings,
                                                  const SnapshotBoard& board,
                                                  std::string historyPath, std::string& reason) {
    reason.clear();
    std::string password;
    if (!settings.passwordFile.empty()) {
        reason = readPasswordFile(settings.passwordFile, password);
        if (!reason.empty()) return nullptr;
        if (password.empty()) {
            reason = "the password file " + settings.passwordFile + " has an empty first line";
            return nullptr;
        }
    }
    const BoundAddress address = resolveListenHost(settings.host);
    if (!address.reason.empty()) {
        reason = address.reason;
        return nullptr;
    }
    auto server = std::make_unique<HttpSiteServer>(settings, board, std::move(historyPath),
                                                   std::move(password));
    reason = server->start(address);
    if (!reason.empty()) return nullptr;
    if (!address.loopback && !isAddressLiteral(settings.host))
        std::fprintf(stderr,
                     "turbinectl: --listen %s serves on %s, which is not a loopback address: "
                     "whoever reaches it can read the site (name the address itself to say so)\n",
                     settings.host.c_str(), server->url().c_str());
    return server;
}

// The module's entry, found by name when libturbinectl-web.so is opened
// (web/web_server_loader.h).
extern "C" SiteWebServer* turbinectl_start_site_web_server(const WebSettings* settings,
                                                           const SnapshotBoard* board,
                                                           const std::string* historyPath,
                                                           std::string* reason) {
    return startSiteWebServer(*settings, *board, *historyPath, *reason).release();
}
