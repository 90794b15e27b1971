#include "site/site_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/radio_address.h"
#include "protocol/link_fixture.h"

namespace {

// ND answer: id, N D, status, network, 64-bit address, name, parent, device
// type, status, profile, manufacturer.
std::vector<uint8_t> nodeAnswer(const char* network, const char* serialLow, const char* name) {
    std::vector<uint8_t> frame =
        bytes(std::string("88 01 4e 44 00 ") + network + " 00 13 a2 00 " + serialLow);
    for (const char* c = name; *c; ++c) frame.push_back(static_cast<uint8_t>(*c));
    frame.push_back(0);
    const std::vector<uint8_t> tail = bytes("ff fe 01 00 c1 05 10 1e");
    frame.insert(frame.end(), tail.begin(), tail.end());
    return apiFrameBytes(frame);
}

// A site of two turbine modules that answer every node discovery at once.
class SiteNodesTest : public LinkFixture {
  protected:
    void SetUp() override {
        LinkFixture::SetUp();
        start([](ScriptedRadio& r, const ApiFrame& frame) {
            if (frame.api != 0x09 || frame.data.size() < 3 || frame.data[1] != 'N') return;
            r.send(nodeAnswer("10 01", "40 00 01 01", "TURBINE-1"));
            r.send(nodeAnswer("10 02", "40 00 01 02", "TURBINE-2"));
        });
    }
    size_t discoveryRequests() {
        size_t n = 0;
        for (const ApiFrame& frame : framesSent())
            if (frame.api == 0x09 && frame.data.size() >= 3 && frame.data[1] == 'N') ++n;
        return n;
    }
};

TEST_F(SiteNodesTest, AKnownSiteEndsAfterTheRoundInWhichEveryExpectedModuleAnswered) {
    std::vector<SiteNode> full;
    ASSERT_TRUE(discoverSiteNodes(session().link, full));
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(discoveryRequests(), 2u) << "without expectations discovery asks twice";

    std::vector<RadioAddress> expected;
    for (const SiteNode& node : full) expected.push_back(node.radio);
    std::vector<SiteNode> known;
    ASSERT_TRUE(discoverSiteNodes(session().link, known, expected));
    EXPECT_EQ(known.size(), 2u);
    EXPECT_EQ(discoveryRequests(), 3u) << "every expected module answered the first round";

    // A module of the cache that stays silent: the whole discovery, as today.
    RadioAddress gone;
    ASSERT_TRUE(parseRadioAddress("0013a20040000109-1009", gone));
    expected.push_back(gone);
    std::vector<SiteNode> partly;
    ASSERT_TRUE(discoverSiteNodes(session().link, partly, expected));
    EXPECT_EQ(partly.size(), 2u);
    EXPECT_EQ(discoveryRequests(), 5u);
}

}  // namespace
