#include "sim/sim_port.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "link/link.h"
#include "link/port_factory.h"
#include "sim/sim_site_state.h"

int64_t simNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SimPort::SimPort(const SimOptions& options)
    : virtualTime(options.integer("virtual-time", 0) != 0),
      site(options, clock().nowUs(), clock().calendarSeconds()),
      statePath(options.text("state", "")) {}

bool SimPort::resumeState(std::string& error) {
    if (!site.loadReplay(error)) return false;
    // On virtual time the run's calendar starts where the recording's did,
    // so requests that carry the time (a boot update's) match it.
    if (virtualTime && site.replaying())
        virtualClock.startCalendarAt(site.replaying()->startSeconds());
    if (statePath.empty()) return true;
    int64_t elapsedMs = 0;
    if (!loadSiteState(statePath, site, elapsedMs, error)) return false;
    site.resumeAfter(elapsedMs);
    return true;
}

// The state is written when the run lets go of the port (the link closes at
// exit), so the next run starts where this one ended.
SimPort::~SimPort() {
    if (statePath.empty()) return;
    std::string error;
    if (!saveSiteState(statePath, site, site.instant(clock().nowUs()).elapsedMs, error))
        std::fprintf(stderr, "sim: %s\n", error.c_str());
}

int SimPort::read(uint8_t* buffer, int max) {
    if (max <= 0) return 0;
    Clock& time = clock();
    int64_t now = time.nowUs();
    const int64_t deadline = now + static_cast<int64_t>(readTimeoutMs) * 1000;
    for (;;) {
        size_t n = site.read(buffer, static_cast<size_t>(max), now);
        if (n > 0) return static_cast<int>(n);
        if (now >= deadline) return 0;
        int64_t until = std::min(site.nextDue(), deadline);
        if (until > now) {
            if (virtualTime)
                virtualClock.advanceTo(until);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(until - now));
        }
        now = time.nowUs();
    }
}

int SimPort::write(const uint8_t* data, int count) {
    if (count <= 0) return 0;
    site.write(data, static_cast<size_t>(count), clock().nowUs());
    return count;
}

namespace {

// Claims "sim" and "sim:<options>".
class SimPortFactory : public PortFactory {
  public:
    bool accepts(const char* device) override {
        return device && (std::strcmp(device, "sim") == 0 || std::strncmp(device, "sim:", 4) == 0);
    }

    Link* create(StreamLayer*& layer, const char* device, int baud, bool) override {
        (void)baud;  // the site's own pace is its baud option
        layer = nullptr;
        SimOptions options;
        std::string error;
        const char* text = device[3] == ':' ? device + 4 : "";
        if (!options.parse(text, error)) {
            std::fprintf(stderr, "sim: %s\n", error.c_str());
            return nullptr;
        }
        // The site's inverters know their firmware's secrets themselves.
        char message[160];
        if (!loadFirmwareConstants(options.constants, message, sizeof message)) {
            std::fprintf(stderr, "sim: %s\n", message);
            return nullptr;
        }
        SimPort* port = new SimPort(options);
        if (!port->resumeState(error)) {
            std::fprintf(stderr, "sim: %s\n", error.c_str());
            delete port;
            return nullptr;
        }
        layer = port;
        return new Link(port, port, port->clock());
    }
};

SimPortFactory simPortFactory;

}  // namespace
