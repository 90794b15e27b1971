#include "fleet/mqtt_record_publisher.h"

#include <mosquitto.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "fleet/home_assistant_discovery.h"
#include "fleet/mosquitto_functions.h"
#include "fleet/mqtt_messages.h"
#include "fleet/publish_queue.h"
#include "fleet/retained_messages.h"

// Threads: libmosquitto's network thread (mosquitto_loop_start) connects,
// reconnects after a pause, sends and reads acknowledgements.  The watch's
// thread queues messages (and makes the first connect's attempts until one
// is under way, see retryFirstConnect).  Both meet in this file under `lock`; the
// network thread touches nothing else of the program but standard error,
// where it writes its connection-state lines.
//
// Order: a message is handed to libmosquitto only while connected, at most
// kInFlight unacknowledged at once.  libmosquitto keeps what it was handed
// when the connection drops and sends it again first after reconnecting, so
// nothing new is handed until those are acknowledged: the retained status of
// a turbine is then always its newest poll.
//
// With Home Assistant discovery the configs and availability of the devices
// (fleet/retained_messages.h) go ahead of the rows in that window: they say
// what the site is now.  Home Assistant's birth message, read on the network
// thread, makes every one of them wait to be sent again.

namespace {

constexpr size_t kQueueLimit = 10000;
constexpr size_t kInFlight = 100;
constexpr int kKeepAliveSeconds = 30;
// Reconnect after 1 s, doubling to at most 8 s between attempts.
constexpr unsigned kReconnectDelay = 1;
constexpr unsigned kReconnectDelayMax = 8;
// How long the end of the watch waits for the broker to take what is left.
constexpr auto kFinishWait = std::chrono::seconds(5);
constexpr auto kGoodbyeWait = std::chrono::seconds(2);

// libmosquitto's texts end in a full stop; ours sit inside parentheses.
std::string withoutFullStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string mosquittoReason(const MosquittoFunctions& mq, int rc) {
    return withoutFullStop(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mq.strerror(rc));
}

DiscoveredKind kindOf(const std::string& command) {
    return command == "watch anem" ? DiscoveredKind::Anemometer : DiscoveredKind::Turbine;
}

std::string defaultClientId() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == 0) std::strcpy(host, "host");
    // A host name may hold characters a topic level may not.
    for (char* p = host; *p; ++p)
        if (*p == '/' || *p == '+' || *p == '#') *p = '_';
    return std::string("turbinectl-") + host + "-" + std::to_string(getpid());
}

class MqttRecordPublisher : public RecordPublisher {
  public:
    MqttRecordPublisher(const MosquittoFunctions& mq, const BrokerSettings& settings,
                        std::string clientId)
        : mq(mq),
          settings(settings),
          clientId(std::move(clientId)),
          brokerName(settings.host + ":" + std::to_string(settings.port)),
          queue(kQueueLimit) {}

    ~MqttRecordPublisher() override;

    std::string start();
    void publish(const std::string& node, const Record& record, int64_t hostTime,
                 long round) override;
    void publishFailure(const std::string& node, const RecordFailure& failure, int64_t hostTime,
                        long round) override;
    void finish() override;

  private:
    std::string reasonOf(int rc) const { return mosquittoReason(mq, rc); }
    void enqueue(BrokerMessage message);
    void retryFirstConnect();
    void handOverLocked();
    bool handOneLocked(const BrokerMessage& next, std::set<int>& flight);
    size_t undeliveredLocked() const { return queue.size() + inFlight.size(); }
    size_t retainedUndeliveredLocked() const {
        return retained.waitingCount() + retainedInFlight.size();
    }
    void describe(const std::string& node, DiscoveredKind kind, const std::string& swVersion,
                  bool answered);
    void saySiteOffline();

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    const MosquittoFunctions& mq;
    BrokerSettings settings;
    std::string clientId;
    std::string brokerName;
    mosquitto* mosq = nullptr;
    bool loopRunning = false;
    bool finished = false;
    // Until the first connect gets under way, the watch's thread tries it
    // again (libmosquitto's thread only takes over once one has).
    bool connectStarted = false;
    unsigned connectDelay = kReconnectDelay;
    std::chrono::steady_clock::time_point nextConnect;

    std::mutex lock;
    PublishQueue queue;
    std::set<int> inFlight;  // handed to libmosquitto, not yet acknowledged
    bool connected = false;
    bool everConnected = false;
    bool saidUnreachable = false;
    bool saidRefused = false;
    bool resending = false;  // after a reconnect, until libmosquitto's own are through
    bool dropping = false;   // the queue is full and losing its oldest
    long dropped = 0;
    int goodbyeMid = -1;
    bool goodbyeTaken = false;

    // Home Assistant discovery (settings.haDiscovery): the devices polled so
    // far, by node, touched by the watch's thread alone; their configs and
    // availability wait in `retained`, under `lock`.
    DiscoverySite site;
    std::map<std::string, DiscoveredDevice> devices;
    RetainedMessages retained;
    std::set<int> retainedInFlight;
};

MqttRecordPublisher::~MqttRecordPublisher() {
    if (loopRunning) mq.loopStop(mosq, true);
    if (mosq) mq.destroy(mosq);
    mq.libCleanup();
}

std::string MqttRecordPublisher::start() {
    mq.libInit();
    // clean session: the broker keeps nothing of this poller between runs;
    // what must survive a reconnect is kept here and in libmosquitto.
    mosq = mq.create(clientId.c_str(), true, this);
    if (!mosq)
        return "MQTT client for broker " + brokerName +
               " could not be made: " + reasonOf(MOSQ_ERR_ERRNO);
    mq.connectCallbackSet(mosq, onConnect);
    mq.disconnectCallbackSet(mosq, onDisconnect);
    mq.publishCallbackSet(mosq, onPublish);
    if (settings.haDiscovery) {
        mq.messageCallbackSet(mosq, onMessage);
        site = {settings.discoveryPrefix, settings.topicPrefix, clientId};
    }
    const std::string state = stateTopic(settings.topicPrefix, clientId);
    int rc = mq.willSet(mosq, state.c_str(), static_cast<int>(std::strlen(kOfflinePayload)),
                        kOfflinePayload, 1, true);
    if (rc != MOSQ_ERR_SUCCESS) return "MQTT last will on " + state + " refused: " + reasonOf(rc);
    if (!settings.user.empty()) {
        rc = mq.usernamePwSet(mosq, settings.user.c_str(),
                              settings.hasPassword ? settings.password.c_str() : nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return "MQTT user name refused: " + reasonOf(rc);
    }
    mq.reconnectDelaySet(mosq, kReconnectDelay, kReconnectDelayMax, true);

    // A broker that is away now is no reason not to watch: the network thread
    // keeps trying, and the first failure is said once (here or in onDisconnect).
    rc = mq.connectAsync(mosq, settings.host.c_str(), settings.port, kKeepAliveSeconds);
    connectStarted = rc == MOSQ_ERR_SUCCESS;
    nextConnect = std::chrono::steady_clock::now() + std::chrono::seconds(connectDelay);
    if (rc != MOSQ_ERR_SUCCESS) {
        std::lock_guard<std::mutex> guard(lock);
        saidUnreachable = true;
        std::fflush(stdout);
        std::fprintf(stderr, "turbinectl: MQTT broker %s not reachable (%s); will keep trying\n",
                     brokerName.c_str(), reasonOf(rc).c_str());
    }

    // SIGINT, SIGTERM and SIGHUP must reach the watch's thread, whose waits they end;
    // a SIGPIPE of a socket the broker closed must not end the program.  The
    // network thread inherits this mask.
    sigset_t blocked;
    sigset_t before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    rc = mq.loopStart(mosq);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return "MQTT network thread could not start: " + reasonOf(rc);
    loopRunning = true;
    return "";
}

void MqttRecordPublisher::publish(const std::string& node, const Record& record, int64_t hostTime,
                                  long round) {
    std::string payload;
    try {
        payload = statusPayload(record, hostTime, round);
    } catch (const std::exception& error) {
        std::fprintf(
            stderr,
            "turbinectl: the watch record of %s could not be written as JSON for MQTT (%s)\n",
            node.c_str(), error.what());
        return;
    }
    if (settings.haDiscovery) {
        std::string version;
        for (const NamedValue& field : record.fields)
            if (const auto* text = std::get_if<std::string>(&field.value);
                text && field.name == "version")
                version = *text;
        describe(node, kindOf(record.command), version, true);
    }
    enqueue({statusTopic(settings.topicPrefix, node), std::move(payload)});
}

void MqttRecordPublisher::publishFailure(const std::string& node, const RecordFailure& failure,
                                         int64_t hostTime, long round) {
    std::string payload;
    try {
        payload = failurePayload(failure, hostTime, round);
    } catch (const std::exception& error) {
        std::fprintf(
            stderr,
            "turbinectl: the watch failure of %s could not be written as JSON for MQTT (%s)\n",
            node.c_str(), error.what());
        return;
    }
    if (settings.haDiscovery) describe(node, kindOf(failure.command), "", false);
    enqueue({statusTopic(settings.topicPrefix, node), std::move(payload)});
}

// A device's configs are sent when it is first polled and again when its
// firmware version becomes known or changes; its availability follows every
// poll, sent only when it changes.  Node 0 is the failed poll of a watch of
// the current radio target, which names no turbine: it has no device.
void MqttRecordPublisher::describe(const std::string& node, DiscoveredKind kind,
                                   const std::string& swVersion, bool answered) {
    if (node == "0") return;
    auto [known, isNew] = devices.try_emplace(node, DiscoveredDevice{node, kind, swVersion});
    DiscoveredDevice& device = known->second;
    const bool newVersion = !swVersion.empty() && swVersion != device.swVersion;
    if (newVersion) device.swVersion = swVersion;
    std::vector<BrokerMessage> configs;
    if (isNew || newVersion) configs = discoveryConfigs(site, device);
    std::lock_guard<std::mutex> guard(lock);
    for (const BrokerMessage& config : configs) retained.set(config.topic, config.payload);
    retained.set(availabilityTopic(settings.topicPrefix, node),
                 answered ? kOnlinePayload : kOfflinePayload);
}

// The clean end: every device polled is said offline before the poller is.
void MqttRecordPublisher::saySiteOffline() {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [node, device] : devices)
        retained.set(availabilityTopic(settings.topicPrefix, node), kOfflinePayload);
    handOverLocked();
}

// libmosquitto's thread waits, doing nothing, while its client has never
// begun a connect; when mosquitto_connect_async failed at once (refused,
// name not found) the attempts are therefore made here, at each poll and
// while the end of the watch waits, at the reconnect pace.
void MqttRecordPublisher::retryFirstConnect() {
    if (connectStarted) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextConnect) return;
    connectStarted = mq.reconnectAsync(mosq) == MOSQ_ERR_SUCCESS;
    connectDelay = std::min(connectDelay * 2, kReconnectDelayMax);
    nextConnect = now + std::chrono::seconds(connectDelay);
}

void MqttRecordPublisher::enqueue(BrokerMessage message) {
    retryFirstConnect();
    std::lock_guard<std::mutex> guard(lock);
    if (queue.push(std::move(message))) {
        ++dropped;
        if (!dropping) {
            dropping = true;
            std::fflush(stdout);
            std::fprintf(
                stderr,
                "turbinectl: MQTT queue for broker %s holds %zu records; dropping the oldest "
                "until the broker takes them\n",
                brokerName.c_str(), kQueueLimit);
        }
    }
    handOverLocked();
}

// Hands one message to libmosquitto, its id into `flight`; false when the
// message is to be kept and tried again later (no connection, no memory).
// A message libmosquitto refuses for good is said and let go.
bool MqttRecordPublisher::handOneLocked(const BrokerMessage& next, std::set<int>& flight) {
    int mid = 0;
    const int rc = mq.publish(mosq, &mid, next.topic.c_str(), static_cast<int>(next.payload.size()),
                              next.payload.data(), 1, true);
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_NOMEM) return false;
    if (rc != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "turbinectl: MQTT broker %s: %s not published (%s)\n",
                     brokerName.c_str(), next.topic.c_str(), reasonOf(rc).c_str());
    } else {
        flight.insert(mid);
    }
    return true;
}

// Hands queued messages to libmosquitto in order, the retained discovery and
// availability messages first, while connected and the window allows.
// Called with `lock` held, from either thread.
void MqttRecordPublisher::handOverLocked() {
    const auto windowOpen = [&] {
        return connected && !resending && inFlight.size() + retainedInFlight.size() < kInFlight;
    };
    while (windowOpen() && retained.waiting()) {
        if (!handOneLocked(retained.next(), retainedInFlight)) return;
        retained.taken();
    }
    while (windowOpen() && !queue.empty()) {
        if (!handOneLocked(queue.front(), inFlight)) return;
        queue.pop();
    }
    if (dropping && queue.empty()) {
        dropping = false;
        std::fprintf(
            stderr,
            "turbinectl: MQTT queue for broker %s is drained; %ld older records were dropped\n",
            brokerName.c_str(), dropped);
        dropped = 0;
    }
}

void MqttRecordPublisher::onConnect(mosquitto* mosq, void* self, int rc) {
    auto& p = *static_cast<MqttRecordPublisher*>(self);
    std::lock_guard<std::mutex> guard(p.lock);
    if (rc != 0) {
        // The broker answered and said no (a bad user or password, a refused
        // id): said once, tried again at the reconnect pace.
        if (!p.saidRefused) {
            p.saidRefused = true;
            std::fprintf(
                stderr,
                "turbinectl: MQTT broker %s refused the connection (%s); will keep trying\n",
                p.brokerName.c_str(), withoutFullStop(p.mq.connackString(rc)).c_str());
        }
        return;
    }
    const std::string state = stateTopic(p.settings.topicPrefix, p.clientId);
    p.mq.publish(mosq, nullptr, state.c_str(), static_cast<int>(std::strlen(kOnlinePayload)),
                 kOnlinePayload, 1, true);
    // The session is clean, so the subscription is made again at every connect.
    if (p.settings.haDiscovery) {
        const std::string status = homeAssistantStatusTopic(p.settings.discoveryPrefix);
        p.mq.subscribe(mosq, nullptr, status.c_str(), 1);
    }
    if (p.everConnected) {
        std::fprintf(stderr,
                     "turbinectl: MQTT connection to broker %s is back; %zu records to publish\n",
                     p.brokerName.c_str(), p.undeliveredLocked());
    } else if (p.saidUnreachable || p.saidRefused) {
        std::fprintf(stderr, "turbinectl: MQTT broker %s reached; %zu records to publish\n",
                     p.brokerName.c_str(), p.undeliveredLocked());
    }
    p.connected = true;
    p.everConnected = true;
    p.saidRefused = false;
    p.resending = !p.inFlight.empty() || !p.retainedInFlight.empty();
    p.handOverLocked();
}

void MqttRecordPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto& p = *static_cast<MqttRecordPublisher*>(self);
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.finished) return;
    if (p.connected) {
        std::fprintf(stderr,
                     "turbinectl: MQTT connection to broker %s lost (%s); records are queued until "
                     "it is back\n",
                     p.brokerName.c_str(), p.reasonOf(rc).c_str());
    } else if (!p.everConnected && !p.saidUnreachable && !p.saidRefused) {
        std::fprintf(stderr, "turbinectl: MQTT broker %s not reachable (%s); will keep trying\n",
                     p.brokerName.c_str(), p.reasonOf(rc).c_str());
        p.saidUnreachable = true;
    }
    p.connected = false;
}

void MqttRecordPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto& p = *static_cast<MqttRecordPublisher*>(self);
    std::lock_guard<std::mutex> guard(p.lock);
    if (mid == p.goodbyeMid) p.goodbyeTaken = true;
    p.inFlight.erase(mid);
    p.retainedInFlight.erase(mid);
    if (p.resending && p.inFlight.empty() && p.retainedInFlight.empty()) p.resending = false;
    p.handOverLocked();
}

// Home Assistant says "online" on its status topic when it starts (and
// "offline" when it stops, which changes nothing here): it may have lost
// what the broker had retained, so every config and availability goes again.
void MqttRecordPublisher::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& p = *static_cast<MqttRecordPublisher*>(self);
    const std::string online = kOnlinePayload;
    if (!message->topic || !message->payload ||
        message->topic != homeAssistantStatusTopic(p.settings.discoveryPrefix) ||
        std::string(static_cast<const char*>(message->payload),
                    static_cast<size_t>(message->payloadlen)) != online)
        return;
    std::lock_guard<std::mutex> guard(p.lock);
    p.retained.sendAllAgain();
    p.handOverLocked();
}

void MqttRecordPublisher::finish() {
    if (!loopRunning) return;
    using Clock = std::chrono::steady_clock;
    const auto waitFor = [this](Clock::duration limit, auto done) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            retryFirstConnect();
            {
                std::lock_guard<std::mutex> guard(lock);
                if (done()) return true;
            }
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    if (settings.haDiscovery) saySiteOffline();
    waitFor(kFinishWait,
            [this] { return undeliveredLocked() == 0 && retainedUndeliveredLocked() == 0; });

    bool wasConnected = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        const size_t left = undeliveredLocked();
        if (left) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "turbinectl: %zu watch records were not delivered to MQTT broker %s\n",
                         left, brokerName.c_str());
        }
        if (const size_t described = retainedUndeliveredLocked()) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "turbinectl: %zu Home Assistant discovery and availability messages were "
                         "not delivered to MQTT broker %s\n",
                         described, brokerName.c_str());
        }
        wasConnected = connected;
        if (connected) {
            const std::string state = stateTopic(settings.topicPrefix, clientId);
            int mid = 0;
            if (mq.publish(mosq, &mid, state.c_str(),
                           static_cast<int>(std::strlen(kOfflinePayload)), kOfflinePayload, 1,
                           true) == MOSQ_ERR_SUCCESS)
                goodbyeMid = mid;
        }
    }
    if (wasConnected) waitFor(kGoodbyeWait, [this] { return goodbyeTaken || !connected; });
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
    // A clean disconnect: the broker drops the will, "offline" is already retained.
    mq.disconnect(mosq);
    mq.loopStop(mosq, !wasConnected);
    loopRunning = false;
}

}  // namespace

std::unique_ptr<RecordPublisher> makeMqttRecordPublisher(const BrokerSettings& settings,
                                                         std::string& reason) {
    const MosquittoLibrary& library = mosquittoLibrary();
    if (!library.bound) {
        reason = "MQTT client for broker " + settings.host + ":" + std::to_string(settings.port) +
                 " could not be made: " + library.reason;
        return nullptr;
    }
    std::string clientId = settings.clientId.empty() ? defaultClientId() : settings.clientId;
    auto publisher =
        std::make_unique<MqttRecordPublisher>(library.functions, settings, std::move(clientId));
    reason = publisher->start();
    if (!reason.empty()) return nullptr;
    return publisher;
}
