#pragma once
#include <functional>
#include <string>

#include "sim/sim_options.h"
#include "sim/sim_site.h"
#include "sim/sim_slave_open_watch.h"

// Serves the simulated site on a pseudo-terminal: the tool opens the slave
// side as its serial device, the server plays the local radio module on the
// master side.  When the tool closes the device the site drops what is in
// flight and the inverters end their sessions, so each run of the tool
// starts from a quiet line.
class SimPtyServer {
  public:
    explicit SimPtyServer(const SimOptions& options);
    ~SimPtyServer();
    SimPtyServer(const SimPtyServer&) = delete;
    SimPtyServer& operator=(const SimPtyServer&) = delete;

    // Opens the pseudo-terminal in raw mode; false with a message on failure.
    bool open(std::string& error);
    const std::string& slavePath() const { return path; }
    // Runs until keepGoing() is false (checked at least every 50 ms);
    // announce() true makes every node announce itself once.  faultsOff()
    // true turns every fault off for the rest of the run and drops what is
    // in flight, as a hang-up does; it is asked before any bytes from the
    // tool reach the site, so a tool started after faultsOff() turned true
    // meets a fault-free site.
    void serve(const std::function<bool()>& keepGoing, const std::function<bool()>& announce,
               const std::function<bool()>& faultsOff = nullptr);

    SimSite site;

  private:
    void flushOutput(int64_t nowUs);
    void checkFaultsOff(const std::function<bool()>& faultsOff);
    // How long the master may be left alone from nowUs.
    int64_t waitUs(int64_t nowUs) const;
    int master = -1;
    SimSlaveOpenWatch slaveOpened;
    bool connected = false;
    std::string path;
    std::string pending;  // output the pseudo-terminal did not take yet
};
