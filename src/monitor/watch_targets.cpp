#include "monitor/watch_targets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/interrupt.h"
#include "link/api_frame_dispatcher.h"
#include "link/node_listener.h"
#include "link/radio_configuration.h"
#include "link/radio_records.h"

namespace {

// The wait for the first discovery answer, as zls waits.
constexpr int kFirstAnswerWaitUnits = 1100;
// A discovery answer travels like any radio frame and may be lost, so the
// search is made twice, and again as long as a round finds a turbine the
// earlier ones missed.
constexpr int kDiscoveryRounds = 2;
constexpr int kMostDiscoveryRounds = 4;

class TurbineCollector : public NodeListener {
  public:
    explicit TurbineCollector(std::vector<WatchedTurbine>& out) : out(out) {}
    bool onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress,
                const char* name, uint32_t) override {
        const uint32_t number = nodeTurbineNumber(name);
        if (number == 0) return true;
        for (const WatchedTurbine& known : out)
            if (known.number == number) return true;
        WatchedTurbine turbine;
        turbine.number = number;
        for (int i = 0; i < 4; ++i) {
            turbine.radio.ieee[i] = static_cast<uint8_t>(serialHigh >> (24 - 8 * i));
            turbine.radio.ieee[4 + i] = static_cast<uint8_t>(serialLow >> (24 - 8 * i));
        }
        turbine.radio.network[0] = static_cast<uint8_t>(networkAddress >> 8);
        turbine.radio.network[1] = static_cast<uint8_t>(networkAddress);
        turbine.radio.networkValue = networkAddress;
        out.push_back(turbine);
        return true;
    }

  private:
    std::vector<WatchedTurbine>& out;
};

}  // namespace

bool discoverTurbines(std::vector<WatchedTurbine>& out) {
    ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    NodeListener* before = dispatcher.listener;
    TurbineCollector collector(out);
    dispatcher.listener = &collector;
    bool sent = true;
    size_t known = out.size();
    for (int round = 1; round <= kMostDiscoveryRounds && !interrupted(); ++round) {
        if (discoverNodes(kFirstAnswerWaitUnits) < 0) {
            sent = round > 1;
            break;
        }
        const bool grew = out.size() > known;
        known = out.size();
        if (round >= kDiscoveryRounds && !grew) break;
    }
    dispatcher.listener = before;
    std::sort(out.begin(), out.end(),
              [](const WatchedTurbine& a, const WatchedTurbine& b) { return a.number < b.number; });
    return sent;
}
