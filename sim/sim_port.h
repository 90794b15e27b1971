#pragma once
#include <cstdint>

#include "core/clock.h"
#include "link/stream.h"
#include "sim/sim_options.h"
#include "sim/sim_site.h"

// The simulated site as a port of the tool ("-D sim[:options]"): a serial
// port whose other end is the site, run on the caller's thread.  read()
// returns the bytes the site has written by then, waiting until the next
// byte is due or the read time-out has passed.  In real time it sleeps; with
// virtual-time=1 it moves the site's virtual clock to that moment instead,
// and the run takes that clock for all its time (the link's clock).
class SimPort : public SerialPort, public StreamLayer {
  public:
    explicit SimPort(const SimOptions& options);
    // Keeps the site's state in its state file, when it has one.
    ~SimPort() override;
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;

    // Takes up the state an earlier run left in the state file (state=PATH);
    // false, with the reason, when the file cannot be read.
    bool resumeState(std::string& error);

    Clock& clock() { return virtualTime ? static_cast<Clock&>(virtualClock) : steadyClock(); }

    int read(uint8_t* buffer, int max) override;
    int write(const uint8_t* data, int count) override;
    using Stream::write;
    void setReadTimeout(int ms) override { readTimeoutMs = ms < 0 ? 0 : ms; }

    const bool virtualTime;
    VirtualClock virtualClock;
    SimSite site;
    int readTimeoutMs = 200;
    std::string statePath;
};

// Microseconds on the steady clock that drives the simulated sites.
int64_t simNowUs();
