#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"
#include "setpoints/setpoint_file.h"

// A setpoint file as a plan for the target turbine: what it would change
// (`sp diff`), and writing only that, then reading it back (`sp apply`).

// One element the file sets to another value than the turbine holds.  When a
// table appears twice in the file the later line's values count, as they
// would after `sp read`.
struct SetpointChange {
    char letter = 0;
    int table = -1;
    int element = 0;
    bool turbineHas = true;  // false: the turbine's table is shorter
    uint16_t turbineValue = 0;
    uint16_t fileValue = 0;
};

struct SetpointComparison {
    bool compared = false;  // false: a table could not be read, see failure
    uint32_t turbine = 0;   // the turbine that answered the reads
    char failedLetter = 0;
    ExchangeResult failure;
    std::vector<SetpointChange> changes;  // in file order of the tables, by element
};

SetpointComparison compareSetpoints(Session& session, const Target& target,
                                    const std::vector<SetpointFileLine>& lines);

// "G[3]: 2640 -> 2700", or "G[7]: (none) -> 5" for an element the turbine's
// table does not hold.
std::string setpointChangeText(const SetpointChange& change);

struct SetpointApply {
    int written = 0;
    // Every change was written and the tables read back equal the file.
    bool verified = false;
    // What is still different (or unknown) when not verified: the elements
    // not written, or those the read-back found different.
    std::vector<SetpointChange> left;
    std::string reason;  // why not verified, naming table and element
};

// Writes the changes one element at a time (the inverter needs 100 ms to
// store each), stops at the first failed write or the interrupt, then reads
// the tables back and compares them with the file.
SetpointApply applySetpointChanges(Session& session, const Target& target,
                                   const std::vector<SetpointChange>& changes,
                                   const std::vector<SetpointFileLine>& lines);
