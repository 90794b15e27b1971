#include "setpoints/setpoint_plan.h"

#include <map>

#include "core/interrupt.h"
#include "link/link.h"
#include "setpoints/setpoint_requests.h"

namespace {

// The file's final values of one table: element -> value.
struct TableTarget {
    char letter = 0;
    int table = -1;
    std::map<int, uint16_t> values;
};

std::vector<TableTarget> tableTargets(const std::vector<SetpointFileLine>& lines) {
    std::vector<TableTarget> targets;
    for (const SetpointFileLine& line : lines) {
        TableTarget* target = nullptr;
        for (TableTarget& known : targets)
            if (known.table == line.table) target = &known;
        if (!target) {
            targets.push_back(TableTarget{line.letter, line.table, {}});
            target = &targets.back();
        }
        for (int i = 0; i < line.count; ++i) target->values[i] = line.values[i];
    }
    return targets;
}

}  // namespace

SetpointComparison compareSetpoints(Session& session, const Target& target,
                                    const std::vector<SetpointFileLine>& lines) {
    SetpointComparison comparison;
    comparison.compared = true;
    for (const TableTarget& table : tableTargets(lines)) {
        if (table.values.empty()) continue;
        uint32_t words[kSetpointAnswerWords];
        int stored = 0;
        const ExchangeResult read =
            readSetpointTable(session, target, table.table, words, kSetpointAnswerWords, stored);
        if (!read) {
            comparison.compared = false;
            comparison.failedLetter = table.letter;
            comparison.failure = read;
            comparison.changes.clear();
            return comparison;
        }
        comparison.turbine = read.reply.address;
        // Words: t, len, then the elements.
        const int elements = stored > 2 ? stored - 2 : 0;
        for (const auto& [element, value] : table.values) {
            SetpointChange change{table.letter, table.table, element, element < elements, 0, value};
            if (change.turbineHas) change.turbineValue = static_cast<uint16_t>(words[2 + element]);
            if (!change.turbineHas || change.turbineValue != value)
                comparison.changes.push_back(change);
        }
    }
    return comparison;
}

std::string setpointChangeText(const SetpointChange& change) {
    return std::string(1, change.letter) + "[" + std::to_string(change.element) +
           "]: " + (change.turbineHas ? std::to_string(change.turbineValue) : "(none)") + " -> " +
           std::to_string(change.fileValue);
}

SetpointApply applySetpointChanges(Session& session, const Target& target,
                                   const std::vector<SetpointChange>& changes,
                                   const std::vector<SetpointFileLine>& lines) {
    SetpointApply apply;
    std::vector<ElementWrite> writes;
    for (const SetpointChange& change : changes)
        writes.push_back(ElementWrite{change.table, change.element, change.fileValue});
    const ElementWrites done = writeSetpointElements(session, target, writes);
    apply.written = static_cast<int>(done.written);
    if (done.written < changes.size()) {
        apply.left.assign(changes.begin() + static_cast<long>(done.written), changes.end());
        if (done.failure.status == ExchangeStatus::Interrupted) {
            apply.reason = "interrupted";
        } else {
            apply.reason = "writing " + setpointChangeText(changes[done.written]) + " failed";
            const std::string why = exchangeFailureReason(done.failure);
            if (!why.empty()) apply.reason += ": " + why;
        }
        return apply;
    }
    const SetpointComparison after = compareSetpoints(session, target, lines);
    if (!after.compared) {
        apply.left = changes;
        apply.reason = std::string("reading table ") + after.failedLetter + " back failed";
        const std::string why = exchangeFailureReason(after.failure);
        if (!why.empty()) apply.reason += ": " + why;
        return apply;
    }
    apply.left = after.changes;
    apply.verified = after.changes.empty();
    if (!apply.verified)
        apply.reason =
            "the turbine does not hold what was written: " +
            setpointChangeText(after.changes.front()) +
            (after.changes.size() > 1 ? " and " + std::to_string(after.changes.size() - 1) + " more"
                                      : "");
    return apply;
}
