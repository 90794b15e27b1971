#include "site/site_nodes.h"

#include <algorithm>

#include "core/interrupt.h"
#include "link/api_frame_dispatcher.h"
#include "link/node_listener.h"
#include "link/radio_configuration.h"

namespace {

// The wait for the first discovery answer, as zls waits.
constexpr int kFirstAnswerWaitUnits = 1100;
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

class NodeCollector : public NodeListener {
  public:
    explicit NodeCollector(std::vector<SiteNode>& out) : out(out) {}
    bool onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress, const char* name,
                uint32_t deviceType) override {
        const RadioAddress radio = nodeAddress(serialHigh, serialLow, networkAddress);
        for (const SiteNode& known : out)
            if (radioAddressText(known.radio) == radioAddressText(radio)) return true;
        out.push_back(SiteNode{name, radio, deviceType});
        return true;
    }

  private:
    std::vector<SiteNode>& out;
};

}  // namespace

bool discoverSiteNodes(RadioLink& link, std::vector<SiteNode>& out,
                       const std::vector<RadioAddress>& expected) {
    ApiFrameDispatcher& dispatcher = link.dispatcher;
    NodeListener* before = dispatcher.listener;
    NodeCollector collector(out);
    dispatcher.listener = &collector;
    const auto everyExpectedHeard = [&] {
        if (expected.empty()) return false;
        for (const RadioAddress& radio : expected) {
            const bool heard = std::any_of(out.begin(), out.end(), [&](const SiteNode& node) {
                return radioAddressText(node.radio) == radioAddressText(radio);
            });
            if (!heard) return false;
        }
        return true;
    };
    bool sent = true;
    size_t known = out.size();
    for (int round = 1; round <= kMostDiscoveryRounds && !interrupted(); ++round) {
        if (discoverNodes(link, kFirstAnswerWaitUnits, everyExpectedHeard) < 0) {
            sent = round > 1;
            break;
        }
        if (everyExpectedHeard()) break;
        const bool grew = out.size() > known;
        known = out.size();
        if (round >= kDiscoveryRounds && !grew) break;
    }
    dispatcher.listener = before;
    return sent;
}

bool isNodeNameText(const char* text) {
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if ((c >= 'g' && c <= 'z') || (c >= 'G' && c <= 'Z')) return true;
    }
    return false;
}

NamedNode findNodeNamed(RadioLink& link, const std::string& name) {
    NamedNode result;
    std::vector<SiteNode> nodes;
    if (!discoverSiteNodes(link, nodes)) {
        result.reason = "node discovery failed: the local radio module did not answer, so '" +
                        name + "' cannot be found";
        return result;
    }
    std::string heard;
    for (const SiteNode& node : nodes) {
        if (node.name == name) {
            result.found = true;
            result.radio = node.radio;
            return result;
        }
        heard += (heard.empty() ? "" : ", ") + node.name;
    }
    result.reason = "no radio module is named '" + name + "' (node discovery found " +
                    (heard.empty() ? std::string("none") : heard) + ")";
    return result;
}
