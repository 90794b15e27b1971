#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/firmware_constants.h"
#include "sim/sim_bootloader.h"
#include "sim/sim_data_log.h"
#include "sim/sim_event_log.h"
#include "sim/sim_instant.h"
#include "sim/sim_inverter_framing.h"
#include "sim/sim_options.h"
#include "sim/sim_random.h"
#include "sim/sim_request.h"
#include "sim/sim_setpoint_tables.h"
#include "sim/sim_turbine_model.h"

// The inverter of one turbine, behind its radio module.  It collects radio
// data, de-frames and checks inverter packets, and answers each request it
// accepts with a reply packet of kind 0x80 carrying the request's code and
// its own address.  Setpoint requests go to its setpoint tables, bootloader
// and flash-buffer requests to its bootloader.
class SimInverter {
  public:
    SimInverter(const SimOptions& options, int turbine, const SimInstant& start);

    // Radio data from the turbine's module; returns the framed replies.
    std::vector<std::vector<uint8_t>> receive(const uint8_t* data, size_t count,
                                              const SimInstant& now);
    // One de-framed request; reply.send is false when it is not answered.
    SimReply handle(const SimRequest& request, const SimInstant& now);
    // The workstation went away: a security level in force lapses, a
    // half-received frame is forgotten.
    void endSession();

    // The inverter's 24-bit address, which is also its serial number.
    uint32_t address() const { return setpoints.serial() & 0xFFFFFF; }
    int64_t clockSeconds(const SimInstant& now) const { return now.hostSeconds + clockOffset; }
    // The status record (reply to 0x0500), 78 bytes for op version 310.
    SimReply statusRecord(const SimInstant& now);
    // The security code a request with this sequence byte must carry while
    // a level is in force.
    uint16_t expectedSecurityCode(uint8_t sequenceByte) const;

    SimSetpointTables setpoints;
    SimBootloader bootloader;
    SimTurbineControls controls;
    SimTurbineModel model;
    SimEventLog events;
    SimDataLog dataLog;
    int64_t clockOffset;
    bool keyLocked;
    bool silent;
    // false: replies carry sequence number 0 instead of the request's, as an
    // inverter does whose firmware does not return it.
    bool echoSequence;
    int32_t securityLevel = 0;
    uint16_t challengeA = 0;
    uint16_t challengeB = 0;
    int64_t lastSecuredMs = 0;
    uint32_t requestsIgnored = 0;

    static constexpr uint16_t kVersion = 412;  // 4.12
    static constexpr uint16_t kOpVersion = 310;
    static constexpr int64_t kSecurityLapseMs = 60000;

  private:
    void dropSecurity();
    bool answer(const SimRequest& request, const SimInstant& now, SimReply& reply);
    SimPacketDeframer deframer;
    SimRandom random;
    uint64_t seed;
    FirmwareConstants constants;
};
