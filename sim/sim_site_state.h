#pragma once
#include <cstdint>
#include <string>

#include "sim/sim_site.h"

// What a simulated site keeps between runs when it is given a state file
// (state=PATH): the site's elapsed time, and per turbine the setpoint tables,
// serial number, controls, clock offset, key lock and the bootloader with its
// page buffer and flash.  So several runs of turbinectl against "-D sim:state=PATH" see one
// site, as they would a real one or turbinectl-sim on a pseudo-terminal, and
// a run without fault options reads back what faulty runs left.
//
// The file is text, one item a line:
//   turbinectl-sim-state 1
//   elapsed-ms <ms>
//   turbine <k>
//   serial <n> | recorded <count> | table <n> <word>... | crcs <10 words>
//   controls <enabled> <lock> <stalled> <power> <rpm> <third>
//   clock-offset <s> | key-locked <0|1>
//   boot <state> <pages> <version> <crc> <time> <halted> <cleared>
//   buffer <1024 hex digits>
//   page <n> <1024 hex digits>
// A turbine of the file that the site lacks, and a turbine the file does not
// name, are left as they are.

// Reads the state into the site; a file that does not exist leaves the site
// fresh.  False, with the reason naming the file and the line, for anything
// else that cannot be read.
bool loadSiteState(const std::string& path, SimSite& site, int64_t& elapsedMs, std::string& error);

// Writes the state whole (a temporary file beside it, renamed into place).
bool saveSiteState(const std::string& path, const SimSite& site, int64_t elapsedMs,
                   std::string& error);
