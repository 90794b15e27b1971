#pragma once
#include <cstdio>

// Applies a setpoint configuration file, one table line at a time:
//   <letter>[word] , <count> , <value 0> , ... , <value count-1>
// Fields are separated by a comma, blanks, or both; ';' starts a comment
// line; the letter is one of O I T G C F P S X (the first character of the
// first field).  Prints "<letter>: ", a '.' per element written, then a line
// end.  True when at least one line with elements was applied and every
// element write succeeded.
bool loadSetpointFile(FILE* file);

// Whether the file holds at least one table line with elements, read as
// loadSetpointFile reads it; writes nothing.  Reads the file to its end.
bool setpointFileHasTables(FILE* file);
