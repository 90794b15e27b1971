#include "setpoints/setpoint_file_loader.h"

#include <cstdint>

#include "core/interrupt.h"
#include "link/link.h"
#include "setpoints/setpoint_requests.h"
#include "setpoints/setpoint_table_names.h"

namespace {

// The differing elements a failure line names before "and N more".
constexpr size_t kNamedDifferences = 5;

// Writes the line's elements; false when a write failed (the first failure
// is kept in the load).
bool applyLine(Session& session, const Target& target, const SetpointFileLine& line,
               SetpointFileLoad& load, const LoadProgress& progress) {
    progress(std::string(1, line.letter) + ": ", false);
    std::vector<ElementWrite> writes;
    for (int index = 0; index < line.count; ++index)
        writes.push_back(ElementWrite{line.table, index, line.values[index]});
    const ElementWrites done = writeSetpointElements(session, target, writes, [&] {
        ++load.elementsWritten;
        progress(".", true);
    });
    const bool complete = done.written == writes.size();
    if (!complete && load.failedElement < 0) {
        load.failedLetter = line.letter;
        load.failedElement = static_cast<int>(done.written);
        load.failure = done.failure;
    }
    progress("\n", true);
    return complete;
}

// "G[1] wanted 2401, read 2400", or "G[7] wanted 5, not in the table".
std::string differenceText(const SetpointChange& change) {
    std::string text = std::string(1, change.letter) + "[" + std::to_string(change.element) +
                       "] wanted " + std::to_string(change.fileValue);
    if (!change.turbineHas) return text + ", not in the table";
    return text + ", read " + std::to_string(change.turbineValue);
}

}  // namespace

SetpointFileLoad loadSetpointLines(Session& session, const Target& target,
                                   const std::vector<SetpointFileLine>& lines,
                                   const LoadProgress& progress) {
    SetpointFileLoad load;
    for (const SetpointFileLine& line : lines) {
        if (line.count == 0) {
            progress(std::string(1, line.letter) + ": \n", false);
            continue;
        }
        ++load.linesApplied;
        // The rest of the file is still applied, but a file that did not
        // fully reach the inverter is not reported as loaded.
        if (!applyLine(session, target, line, load, progress)) ++load.linesIncomplete;
    }
    if (load.linesApplied > 0 && load.linesIncomplete == 0)
        load.readBack = compareSetpoints(session, target, lines);
    return load;
}

std::string setpointLoadFailureReason(const SetpointFileLoad& load) {
    if (load.linesApplied == 0) return "no table line with elements was applied";
    if (load.linesIncomplete > 0) {
        std::string reason =
            std::to_string(load.linesIncomplete) + " of " + std::to_string(load.linesApplied) +
            " table lines were not written completely; the first stopped at table " +
            std::string(1, load.failedLetter) + " element " + std::to_string(load.failedElement);
        const std::string why = exchangeFailureReason(load.failure);
        if (!why.empty()) reason += ": " + why;
        return reason;
    }
    const SetpointComparison& back = load.readBack;
    if (!back.compared) {
        std::string reason = std::string("every write was acknowledged, but reading table ") +
                             back.failedLetter + " back failed";
        const std::string why = exchangeFailureReason(back.failure);
        if (!why.empty()) reason += ": " + why;
        return reason;
    }
    if (back.changes.empty()) return "";
    std::string reason =
        "turbine " + std::to_string(back.turbine) + " does not hold what was written, read back: ";
    for (size_t i = 0; i < back.changes.size() && i < kNamedDifferences; ++i) {
        if (i > 0) reason += "; ";
        reason += differenceText(back.changes[i]);
    }
    if (back.changes.size() > kNamedDifferences)
        reason += "; and " + std::to_string(back.changes.size() - kNamedDifferences) + " more";
    return reason;
}
