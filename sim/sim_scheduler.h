#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "sim/sim_serial_line.h"

// Things that happen later on the simulated site (a frame reaching a node
// after its radio hop, a reply leaving an inverter), in time order; events
// due at the same time run in the order they were scheduled.
class SimScheduler {
  public:
    using Action = std::function<void(int64_t atUs)>;

    void at(int64_t timeUs, Action action) {
        events.emplace(std::make_pair(timeUs, counter++), std::move(action));
    }
    int64_t nextTime() const { return events.empty() ? kSimNever : events.begin()->first.first; }
    // Runs the earliest event if it is due by nowUs; false when none is.
    bool runNext(int64_t nowUs) {
        if (events.empty() || events.begin()->first.first > nowUs) return false;
        auto node = events.extract(events.begin());
        node.mapped()(node.key().first);
        return true;
    }
    void clear() { events.clear(); }
    bool empty() const { return events.empty(); }

  private:
    std::map<std::pair<int64_t, uint64_t>, Action> events;
    uint64_t counter = 0;
};
