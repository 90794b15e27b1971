#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

// A real mosquitto broker on a loopback port of its own, started from a
// generated configuration in a fresh folder, stopped with the object.
class MosquittoBroker {
  public:
    // persistent: the broker saves its sessions and retained messages in its
    // folder when stopped and loads them when started again (a subscriber of
    // a kept session then misses nothing while the broker is away).
    // passwordFile: a mosquitto_passwd file; only its users are let in.
    explicit MosquittoBroker(bool persistent = false, const std::string& passwordFile = "");
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Starts it on port(); true once it takes connections.
    bool start();
    // SIGTERM, and waits until it is gone.
    void stop();

    int port() const { return listenPort; }
    std::string address() const { return "127.0.0.1:" + std::to_string(listenPort); }
    const std::string& folder() const { return dir; }

  private:
    bool persistent;
    std::string passwordFile;
    std::string dir;
    int listenPort = 0;
    int pid = -1;
};

// A password file for MosquittoBroker holding one user; its path, or "" when
// mosquitto_passwd failed.
std::string brokerPasswordFile(const std::string& user, const std::string& password);

// A free TCP port on 127.0.0.1 (bound once by the kernel's choice, then let go).
int freeLoopbackPort();

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber with libmosquitto, on its own network thread: subscribes to
// `filter` (QoS 1) at every connect and keeps every message it gets.
// keepSession: the broker keeps its subscription and queues for it while it
// is away (clean session off, a fixed client id).
class BrokerSubscriber {
  public:
    BrokerSubscriber(int port, const std::string& filter, bool keepSession = false,
                     const std::string& clientId = "");
    ~BrokerSubscriber();
    BrokerSubscriber(const BrokerSubscriber&) = delete;
    BrokerSubscriber& operator=(const BrokerSubscriber&) = delete;

    // True once the first subscription was acknowledged, within the time.
    bool waitSubscribed(std::chrono::milliseconds limit);
    // Waits until `done` holds for the messages so far, or the time is up;
    // returns whether it held.
    bool waitFor(std::chrono::milliseconds limit,
                 const std::function<bool(const std::vector<ReceivedMessage>&)>& done);
    std::vector<ReceivedMessage> messages();
    // Publishes on the subscriber's own connection (QoS 1, not retained), as
    // another client of the broker would: Home Assistant's birth message, say.
    bool publish(const std::string& topic, const std::string& payload);

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const struct mosquitto_message* message);

    std::string filter;
    mosquitto* mosq = nullptr;
    std::mutex lock;
    bool subscribed = false;
    std::vector<ReceivedMessage> received;
};

// turbinectl started in the background, its outputs kept in files.
class BackgroundRun {
  public:
    explicit BackgroundRun(const std::vector<std::string>& args);
    ~BackgroundRun();  // kills it when still running
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // The exit status once it ended within the time; -1 when it did not end
    // normally (a signal), -2 when the time ran out.
    int wait(std::chrono::milliseconds limit);
    void kill(int signal);
    std::string out() const;
    std::string err() const;

  private:
    int pid = -1;
    std::string outPath;
    std::string errPath;
};
