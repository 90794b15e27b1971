#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "setpoints/setpoint_table_names.h"

// One setpoint table as read from the inverter.  Values are held exactly as
// the inverter sends them, unsigned 16-bit: a value written as -1 reads back
// as 65535.
struct SetpointTable {
    // Built from the words of a table-read answer: t, len, then the elements.
    // len is limited to 100 and to the value words actually present; an
    // answer of fewer than two words gives an empty table with t 0.
    SetpointTable(int id, const uint32_t* words, size_t count);

    // Readable form: a heading line, then the elements ten to a line.
    std::string shownText() const;
    // One configuration-file line: letter, len, values, each followed by ','.
    std::string fileLineText() const;

    int32_t id = 0;  // the table number asked for
    uint32_t t = 0;
    int32_t len = 0;
    uint32_t values[kSetpointTableMaxElements] = {0};
};
