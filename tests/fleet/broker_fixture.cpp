#include "fleet/broker_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/program_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string makeFolder() {
    char pattern[] = "/tmp/turbinectl-broker-XXXXXX";
    if (!mkdtemp(pattern)) return "";
    // The broker started as root runs as its own user and writes its
    // persistence file here.
    chmod(pattern, 0777);
    return pattern;
}

bool takesConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::atomic<int> libraryUsers{0};

}  // namespace

int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string brokerPasswordFile(const std::string& user, const std::string& password) {
    const std::string path = writeTempFile("broker-passwords-" + user, "");
    const std::string command = std::string(TURBINECTL_MOSQUITTO_PASSWD) + " -b '" + path + "' '" +
                                user + "' '" + password + "' >/dev/null 2>&1";
    if (path.empty() || std::system(command.c_str()) != 0) return "";
    return path;
}

MosquittoBroker::MosquittoBroker(bool persistent, const std::string& passwordFile)
    : persistent(persistent), dir(makeFolder()) {
    // The broker started as root reads it as its own user, from its folder.
    if (!passwordFile.empty() && !dir.empty()) {
        this->passwordFile = dir + "/passwords";
        std::error_code ignored;
        std::filesystem::copy_file(passwordFile, this->passwordFile, ignored);
        chmod(this->passwordFile.c_str(), 0644);
    }
    // Another program may take the port between our choice and the broker's
    // bind: a few choices are tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        listenPort = freeLoopbackPort();
        if (listenPort && start()) return;
        stop();
    }
    listenPort = 0;
}

MosquittoBroker::~MosquittoBroker() {
    stop();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

bool MosquittoBroker::start() {
    if (dir.empty() || listenPort == 0) return false;
    const std::string config = dir + "/mosquitto.conf";
    {
        std::ofstream out(config);
        out << "listener " << listenPort << " 127.0.0.1\n";
        if (passwordFile.empty()) {
            out << "allow_anonymous true\n";
        } else {
            out << "allow_anonymous false\n"
                << "password_file " << passwordFile << "\n";
        }
        if (persistent) {
            out << "persistence true\n"
                << "persistence_location " << dir << "/\n";
        } else {
            out << "persistence false\n";
        }
        out << "log_dest stderr\n";
    }
    const std::string log = dir + "/mosquitto.log";
    pid = fork();
    if (pid == 0) {
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        execl(TURBINECTL_MOSQUITTO_BROKER, TURBINECTL_MOSQUITTO_BROKER, "-c", config.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        if (takesConnections(listenPort)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void MosquittoBroker::stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

BrokerSubscriber::BrokerSubscriber(int port, const std::string& filter, bool keepSession,
                                   const std::string& clientId)
    : filter(filter) {
    if (libraryUsers++ == 0) mosquitto_lib_init();
    mosq = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), !keepSession, this);
    if (!mosq) return;
    mosquitto_connect_callback_set(mosq, onConnect);
    mosquitto_subscribe_callback_set(mosq, onSubscribe);
    mosquitto_message_callback_set(mosq, onMessage);
    mosquitto_reconnect_delay_set(mosq, 1, 1, false);
    mosquitto_connect_async(mosq, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq);
}

BrokerSubscriber::~BrokerSubscriber() {
    if (mosq) {
        mosquitto_disconnect(mosq);
        mosquitto_loop_stop(mosq, true);
        mosquitto_destroy(mosq);
    }
    if (--libraryUsers == 0) mosquitto_lib_cleanup();
}

void BrokerSubscriber::onConnect(mosquitto* mosq, void* self, int rc) {
    if (rc != 0) return;
    auto& s = *static_cast<BrokerSubscriber*>(self);
    mosquitto_subscribe(mosq, nullptr, s.filter.c_str(), 1);
}

void BrokerSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& s = *static_cast<BrokerSubscriber*>(self);
    std::lock_guard<std::mutex> guard(s.lock);
    s.subscribed = true;
}

void BrokerSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& s = *static_cast<BrokerSubscriber*>(self);
    std::lock_guard<std::mutex> guard(s.lock);
    s.received.push_back(ReceivedMessage{message->topic,
                                         std::string(static_cast<const char*>(message->payload),
                                                     static_cast<size_t>(message->payloadlen)),
                                         message->retain});
}

bool BrokerSubscriber::waitSubscribed(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (subscribed) return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool BrokerSubscriber::waitFor(
    std::chrono::milliseconds limit,
    const std::function<bool(const std::vector<ReceivedMessage>&)>& done) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (done(received)) return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<ReceivedMessage> BrokerSubscriber::messages() {
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

bool BrokerSubscriber::publish(const std::string& topic, const std::string& payload) {
    return mosq && mosquitto_publish(mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, false) == MOSQ_ERR_SUCCESS;
}

BackgroundRun::BackgroundRun(const std::vector<std::string>& args) {
    outPath = writeTempFile("background-" + std::to_string(getpid()) + "-" +
                                std::to_string(reinterpret_cast<uintptr_t>(this)) + ".out",
                            "");
    errPath = outPath + ".err";
    std::vector<std::string> words = {TURBINECTL_BIN};
    words.insert(words.end(), args.begin(), args.end());
    pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // A radio module cache of its own, never the home's of whoever runs
        // the tests: another site's modules would become rows of this watch.
        setenv("XDG_CACHE_HOME", (outPath + ".cache").c_str(), 1);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

BackgroundRun::~BackgroundRun() {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

int BackgroundRun::wait(std::chrono::milliseconds limit) {
    if (pid <= 0) return -1;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const int r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BackgroundRun::kill(int signal) {
    if (pid > 0) ::kill(pid, signal);
}

std::string BackgroundRun::out() const {
    return fileText(outPath);
}

std::string BackgroundRun::err() const {
    return fileText(errPath);
}
