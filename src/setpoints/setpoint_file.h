#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "setpoints/setpoint_table_names.h"

// A setpoint configuration file, one table line at a time:
//   <letter>[word] , <count> , <value 0> , ... , <value count-1>
// Fields are separated by a comma, blanks, or both; ';' starts a comment
// line; the letter is one of O I T G C F P S X (the first character of the
// first field, so "Grid" is table 3).  A line holds at most 1023 characters;
// the rest of a longer line is read as the next line.
constexpr int kSetpointFileLineSize = 1024;

// One table line, read whole before anything is written, so how far a line
// is read never depends on how its writes go.  The count is cut to 0..100;
// each value is kept as its low 16 bits (-1 gives 65535).
struct SetpointFileLine {
    char letter = 0;
    int table = -1;
    int count = 0;
    uint16_t values[kSetpointTableMaxElements] = {};
};

// False when the line is blank, a comment, names no table or ends after its
// first field.
bool readSetpointFileLine(const char* line, SetpointFileLine& out);

// Every table line of the file, in order; reads the file to its end.
std::vector<SetpointFileLine> readSetpointFileLines(FILE* file);
