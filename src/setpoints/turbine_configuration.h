#pragma once

#include <string>
#include <vector>

#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"
#include "setpoints/setpoint_file_loader.h"

// Gets a new turbine ready to take its configuration: the application must
// be running, the inverter must answer, and security level 7 must be in
// force.  A turbine whose site key locks it out is reached through a site-key
// reset addressed to its own inverter address.  Runs with 24 attempts per
// request, passed with each request; no setting changes.  Says what became of
// the request that decided.
ExchangeResult prepareTurbineForConfiguration(Session& session, const Target& target);

// The whole configuration of a new turbine: prepare, restore the setpoint
// defaults, set the turbine id, load the configuration file's table lines
// (read back and compared, see loadSetpointLines), set the id again, compute
// the CRCs and record the setpoints.  The caller has read and checked the
// whole file before: nothing here can stop half-way for a file that turns out
// unreadable after the defaults went out.  An empty
// reason means the turbine is configured; otherwise it names the step that
// failed and why.
struct ConfigurationResult {
    std::string failure;
    bool configured() const { return failure.empty(); }
};
ConfigurationResult configureTurbine(Session& session, const Target& target,
                                     const std::vector<SetpointFileLine>& lines, int turbineId,
                                     const LoadProgress& progress);
