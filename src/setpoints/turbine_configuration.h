#pragma once

// Gets a new turbine ready to take its configuration: the application must
// be running, the inverter must answer, and security level 7 must be in
// force.  A turbine whose site key locks it out is reached through a site-key
// reset addressed to its own inverter address.  Runs with 24 attempts per
// request; the retries setting is back as it was on every return.
bool prepareTurbineForConfiguration();

// The whole configuration of a new turbine: prepare, restore the setpoint
// defaults, set the turbine id, load the file (skipped when it cannot be
// opened), set the id again, compute the CRCs and record the setpoints.
bool configureTurbine(const char* path, int turbineId);
