#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sim/sim_anemometer.h"
#include "sim/sim_api_frame.h"
#include "sim/sim_instant.h"
#include "sim/sim_inverter.h"
#include "sim/sim_options.h"
#include "sim/sim_radio_module.h"
#include "sim/sim_random.h"
#include "sim/sim_replay.h"
#include "sim/sim_scheduler.h"
#include "sim/sim_serial_line.h"

// One node of the radio network: a radio module and the device behind it.
struct SimNode {
    SimRadioModule module;
    std::unique_ptr<SimInverter> inverter;      // a turbine
    std::unique_ptr<SimAnemometer> anemometer;  // the anemometer
    int turbine = 0;                            // 1..N for a turbine
};

// Probabilities of the faults the site can be told to inject.
struct SimFaultRates {
    double lossUp = 0;     // a radio frame towards a node is lost
    double lossDown = 0;   // a radio frame from a node is lost
    double corrupt = 0;    // a frame the local module writes gets a wrong byte
    double duplicate = 0;  // a reply reaches the workstation twice
    double txfail = 0;     // a transmit request fails with delivery status 0x21
    double late = 0;       // a reply is held back before it leaves the node
    // A transmit status is held back, so the statuses of later frames pass it.
    double statusReorder = 0;
    // A transmit status reaches the workstation a second time, later.
    double statusDuplicate = 0;
    // The transmit request of this number (1: the first the module takes to
    // a node) fails with delivery status 0x21; 0: none.
    int64_t txfailAt = 0;
};

// The whole simulated site as the workstation's serial line sees it: the
// local radio module in API mode, the radio network with its per-hop delay,
// the turbines' modules and inverters and the anemometer.  Time is given by
// the caller (microseconds on any steady clock), so the same site runs in
// real time behind a port or a pseudo-terminal and in virtual time in tests.
class SimSite {
  public:
    SimSite(const SimOptions& options, int64_t startUs, int64_t hostSecondsAtStart);

    // Bytes the workstation writes at nowUs.
    void write(const uint8_t* data, size_t count, int64_t nowUs);
    // Bytes the local module has written to the workstation by nowUs.
    size_t read(uint8_t* out, size_t max, int64_t nowUs);
    // The earliest time at which something happens, kSimNever when idle.
    int64_t nextDue() const;
    // When a reader of the workstation's side that is not woken for every
    // byte should look again: at each event (a status or reply put on the
    // line) and as SimSerialLine::nextHandOver says for either side of the
    // line, so every frame is whole for it the moment its last byte arrives.
    int64_t nextHandOver(int64_t nowUs, int64_t batchUs) const;
    // The next event alone: what a site nobody reads from has to run.
    int64_t nextEvent() const { return events.nextTime(); }
    // Runs everything due by nowUs.
    void advance(int64_t nowUs);
    // The workstation closed the line: everything in flight is dropped and
    // every inverter ends its session.
    void hangup();
    // Every node announces itself (as after joining the network): the local
    // module writes one node-identification frame (0x95) per node.
    void announceNodes(int64_t nowUs);

    // replay=FILE: reads the recording the site plays instead of its network;
    // false, with the reason, when it cannot (true for a site without one).
    bool loadReplay(std::string& error);
    // The replay, when the site plays one (null otherwise).
    const SimReplay* replaying() const { return replay.get(); }

    SimInstant instant(int64_t us) const;
    // Takes up the site's time where an earlier run left it: at the moment
    // the site was made, elapsedMs have passed (the turbines' energy and the
    // host calendar go on from there).
    void resumeAfter(int64_t elapsedMs);
    SimNode* turbine(int k);
    SimNode* anemometerNode();

    SimRadioModule local;
    std::vector<SimNode> nodes;
    SimFaultRates faults;
    std::string controlPath;
    int64_t controlSeenNs = -1;  // the control file's time when last read
    uint64_t bytesFromWorkstation = 0;
    uint64_t bytesToWorkstation = 0;

    static constexpr size_t kMaxRadioPayload = 72;
    static constexpr int64_t kInverterTurnaroundUs = 2000;
    // The radio's delay per hop without a hop=MS option.
    static constexpr int64_t kDefaultHopMs = 2;

  private:
    void handleFrame(const std::vector<uint8_t>& frame, int64_t t);
    void localAt(const std::vector<uint8_t>& frame, int64_t t);
    void transmit(const std::vector<uint8_t>& frame, int64_t t);
    void remoteAt(const std::vector<uint8_t>& frame, int64_t t);
    void nodeDiscovery(uint8_t frameId, const std::vector<uint8_t>& command,
                       const std::vector<uint8_t>& parameter, int64_t t);
    void deliver(SimNode& node, const std::vector<uint8_t>& data, int64_t t);
    // Applies the control file's silent-turbines when the file changed.
    void readControl();
    void sendReply(SimNode& node, const std::vector<uint8_t>& reply, int64_t t, bool firstDelivery);
    void announce(const SimNode& node, int64_t t);
    // Writes a frame to the workstation at time t (in time order: only from
    // an event running at t, or for t = now).
    void emit(const std::vector<uint8_t>& frameData, int64_t t);
    // Schedules a frame for the workstation at time t.
    void emitAt(std::vector<uint8_t> frameData, int64_t t);
    // Schedules a transmit status, with the status faults.
    void emitStatus(const std::vector<uint8_t>& status, int64_t t);
    // Takes a transmit request into the module's buffers at t: when its
    // radio starts sending it, or -1 when every buffer is taken.
    int64_t takeIntoBuffer(int64_t t);
    SimNode* resolve(uint64_t dest64, uint16_t dest16);

    int64_t startUs;
    int64_t hostStart;
    int64_t hopUs;
    int64_t lateUs;  // how long a late reply is held back
    std::unique_ptr<SimReplay> replay;
    // The module's transmit buffers: a transmit request is held from its
    // last byte until its status leaves; the radio sends one at a time.
    size_t radioBuffers;
    std::deque<int64_t> heldUntil;
    int64_t radioFreeUs = 0;
    int64_t transmitsTaken = 0;
    SimApiFrameParser parser;
    SimSerialLine toModule;
    SimSerialLine toWorkstation;
    SimScheduler events;
    SimRandom lossUpRandom, lossDownRandom, corruptRandom, duplicateRandom, txfailRandom,
        lateRandom, reorderRandom, statusDuplicateRandom;
};
