#include "watch/watch_targets.h"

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
// search is made twice, and again as long as a round finds a node the
// earlier ones missed.
constexpr int kDiscoveryRounds = 2;
constexpr int kMostDiscoveryRounds = 4;

RadioAddress nodeAddress(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress) {
    RadioAddress radio;
    for (int i = 0; i < 4; ++i) {
        radio.ieee[i] = static_cast<uint8_t>(serialHigh >> (24 - 8 * i));
        radio.ieee[4 + i] = static_cast<uint8_t>(serialLow >> (24 - 8 * i));
    }
    radio.network[0] = static_cast<uint8_t>(networkAddress >> 8);
    radio.network[1] = static_cast<uint8_t>(networkAddress);
    radio.networkValue = networkAddress;
    return radio;
}

class SiteCollector : public NodeListener {
  public:
    explicit SiteCollector(WatchedSite& out) : out(out) {}
    bool onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress,
                const char* name, uint32_t) override {
        if (std::strcmp(name, kAnemometerNodeName) == 0) {
            if (!out.hasAnemometer) {
                out.hasAnemometer = true;
                out.anemometer = nodeAddress(serialHigh, serialLow, networkAddress);
            }
            return true;
        }
        const uint32_t number = nodeTurbineNumber(name);
        if (number == 0) return true;
        for (const WatchedTurbine& known : out.turbines)
            if (known.number == number) return true;
        out.turbines.push_back(
            WatchedTurbine{number, nodeAddress(serialHigh, serialLow, networkAddress)});
        return true;
    }

  private:
    WatchedSite& out;
};

}  // namespace

bool discoverSite(WatchedSite& out) {
    ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    NodeListener* before = dispatcher.listener;
    SiteCollector collector(out);
    dispatcher.listener = &collector;
    bool sent = true;
    auto nodesKnown = [&out] { return out.turbines.size() + (out.hasAnemometer ? 1 : 0); };
    size_t known = nodesKnown();
    for (int round = 1; round <= kMostDiscoveryRounds && !interrupted(); ++round) {
        if (discoverNodes(kFirstAnswerWaitUnits) < 0) {
            sent = round > 1;
            break;
        }
        const bool grew = nodesKnown() > known;
        known = nodesKnown();
        if (round >= kDiscoveryRounds && !grew) break;
    }
    dispatcher.listener = before;
    std::sort(out.turbines.begin(), out.turbines.end(),
              [](const WatchedTurbine& a, const WatchedTurbine& b) { return a.number < b.number; });
    return sent;
}
