#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"
#include "setpoints/setpoint_table.h"

// The records of the sp words under --json (docs/json.md): a table as read,
// and the confirmations of the words that change the turbine.

// One table: its letter (null for table 9, which has none), number, name,
// the answer's t word, the element count and the values.
Record setpointTableRecord(const char* command, uint32_t turbine, const SetpointTable& table);

// sp setv: the element and the value the inverter confirmed.
Record setpointElementRecord(uint32_t turbine, int table, int32_t element, int32_t value);

// sp calc: the check value of the basic tables.
Record setpointCheckValueRecord(uint32_t turbine, uint32_t checkValue);

// sp read: the file and what of it reached the turbine.
Record setpointLoadRecord(uint32_t turbine, const std::string& path, int tablesLoaded,
                          int elementsWritten);

// sp config: the file and the turbine id it configured.
Record turbineConfigurationRecord(uint32_t turbine, const std::string& path, int32_t turbineId);
