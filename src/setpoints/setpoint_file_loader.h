#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"
#include "setpoints/setpoint_file.h"
#include "setpoints/setpoint_plan.h"

// Writes the table lines of an accepted setpoint file (setpoints/setpoint_file.h)
// one element at a time, then reads the tables back and compares them with
// the file: an acknowledged write is no proof that the element was stored (an
// inverter that does not return sequence numbers may have its late answer to
// one write taken for the next).  Its progress goes to `progress` as it is
// made: "<letter>: ", a '.' per element written, then a line end.  A failed
// write ends its line; the later lines are still written, but nothing is read
// back.
//
// `now` is true for the pieces a person watching should see at once (each dot
// and the end of a line of dots); the others may wait for the next of those.
using LoadProgress = std::function<void(std::string_view piece, bool now)>;
struct SetpointFileLoad {
    int linesApplied = 0;     // table lines with elements
    int linesIncomplete = 0;  // of those, lines a failed write cut short
    int elementsWritten = 0;
    // The first failed write: its table letter, element and what became of it.
    char failedLetter = 0;
    int failedElement = -1;
    ExchangeResult failure;
    // The read-back after every write succeeded (compared false when it was
    // not made or a table could not be read).
    SetpointComparison readBack;
    // At least one line with elements was applied, every write succeeded and
    // the turbine holds every value of the file.
    bool loaded() const {
        return linesApplied > 0 && linesIncomplete == 0 && readBack.compared &&
               readBack.changes.empty();
    }
};
SetpointFileLoad loadSetpointLines(Session& session, const Target& target,
                                   const std::vector<SetpointFileLine>& lines,
                                   const LoadProgress& progress);

// One line on why a load is not complete: which table and element failed and
// why, which elements the turbine holds otherwise than the file (wanted and
// read values), or that the file held no table line with elements.
std::string setpointLoadFailureReason(const SetpointFileLoad& load);
