#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "setpoints/setpoint_table_names.h"

// A setpoint configuration file, one line at a time.  Every line is one of:
//   - blank (blanks and tabs only), or a comment: its first character other
//     than a blank is ';' (table 9's print line is one, so it is never
//     loaded);
//   - a table line: <letter>[word] , <count> , <value 0> , ... , <value count-1>
//     Fields are separated by a comma, blanks, or both; the letter is one of
//     O I T G C F P S X and is the first character of the line other than a
//     blank and of the first field (so "Grid" is table 3).  The count is a
//     whole number from 0 to 100 and the line holds at least that many
//     values, each a whole number (kept as its low 16 bits: -1 gives 65535);
//     values after the count are not read.
// Any other line refuses the whole file, and so do a NUL byte, a carriage
// return that does not end a line with its line feed (CR LF line ends are
// fine) and a line longer than 1023 characters: a file that is not exactly
// what was written to it (a console prompt in front of a record, a cut line,
// line ends a reader would join) must not become writes.
constexpr int kSetpointFileLineLimit = 1023;

// One table line, read whole before anything is written, so how far a line
// is read never depends on how its writes go.
struct SetpointFileLine {
    char letter = 0;
    int table = -1;
    int count = 0;
    uint16_t values[kSetpointTableMaxElements] = {};
    int lineNumber = 0;  // counted from 1
};

// The table lines of a file, or why it is refused: the first line that is
// neither a comment nor a table line (counted from 1) and the reason.
struct SetpointFileText {
    std::vector<SetpointFileLine> lines;
    int refusedLine = 0;  // 0: accepted
    std::string refusal;

    bool accepted() const { return refusedLine == 0; }
    // At least one table line with elements.
    bool hasElements() const;
    // "line 3: <why>", empty when accepted.
    std::string refusalText() const;
};

SetpointFileText parseSetpointFile(std::string_view text);

// Reads the file to its end and parses it; a read error refuses it at line 0
// with the reason ("cannot read ...").
SetpointFileText readSetpointFile(FILE* file);

// The print form of a table line ("G,3,1,2,3,"), as `sp print` writes it.
std::string setpointFileLineText(const SetpointFileLine& line);
