#pragma once
#include <cstdint>

#include "core/record.h"
#include "link/at_answer.h"

// The radio module's answers as records (--json): a node of node discovery
// and an AT command's answer.

// The turbine number k of a node named "TURBINE-k" (k from 1, at most seven
// digits, nothing after them), or 0 for any other name.
uint32_t nodeTurbineNumber(const char* name);

// One node: `turbine` is the target turbine of the run (a node record comes
// from no inverter), then node (k of TURBINE-k, else null), name,
// ieee_address ("0013a200-40a0e001"), network_address, device_type (null
// when the record does not carry it).  The node record holds no signal
// strength.
Record nodeRecord(const char* command, uint32_t turbine, uint32_t serialHigh, uint32_t serialLow,
                  uint16_t networkAddress, const char* name, uint32_t deviceType);

// An AT command's answer (link/at_answer.h):
//   module ("local" or "target"), parameter (the two letters, upper case),
//   status (the status byte), status_text ("OK", "ERR", "InvCmd", "InvArg",
//   null for another byte), data_hex (the data bytes in hex, "" for none),
//   value: for an answer with status 0, the node identifier text for NI, the
//   data as a big-endian number when it is 1 to 4 bytes; else null.
// `turbine` is the target turbine of the run.
Record atAnswerRecord(const char* command, uint32_t turbine, const char* module,
                      const AtAnswer& answer);

// The record's value of an answer: what `value` above says.
RecordValue atAnswerValue(const AtAnswer& answer);
