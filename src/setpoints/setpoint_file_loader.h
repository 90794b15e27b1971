#pragma once
#include <cstdio>
#include <string>

#include "protocol/exchange_result.h"

// Applies a setpoint configuration file (setpoints/setpoint_file.h), one
// table line at a time.  With Dots it prints "<letter>: ", a '.' per element
// written, then a line end; Quiet prints nothing (the --json run writes its
// record instead).  A failed write ends its line; the later lines are still
// applied.
enum class LoadProgress { Dots, Quiet };
struct SetpointFileLoad {
    int linesApplied = 0;     // table lines with elements
    int linesIncomplete = 0;  // of those, lines a failed write cut short
    int elementsWritten = 0;
    // The first failed write: its table letter, element and what became of it.
    char failedLetter = 0;
    int failedElement = -1;
    ExchangeResult failure;
    // At least one line with elements was applied and every write succeeded.
    bool loaded() const { return linesApplied > 0 && linesIncomplete == 0; }
};
SetpointFileLoad loadSetpointFile(FILE* file, LoadProgress progress);

// One line on why a load is not complete: which table and element failed and
// why, or that the file held no table line with elements.
std::string setpointLoadFailureReason(const SetpointFileLoad& load);

// Whether the file holds at least one table line with elements, read as
// loadSetpointFile reads it; writes nothing.  Reads the file to its end.
bool setpointFileHasTables(FILE* file);
