// The loss of the adapter as the link sees it, on a real pseudo-terminal:
// closing its master hangs the line up as unplugging a USB adapter does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "link/connection.h"
#include "link/radio_link.h"
#include "protocol/retry_policy.h"
#include "support/hex_bytes.h"
#include "support/pseudo_terminal.h"

namespace {

class AdapterLoss : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(connectDevice(link, pty.slavePath().c_str(), 115200));
        ASSERT_FALSE(link.adapterGone());
    }
    void unplug() {
        ::close(pty.master);
        pty.master = -1;
    }

    PseudoTerminal pty;
    RadioLink link;
    const std::vector<uint8_t> request = bytes("7e 00 04 09 01 4e 49 5e");
};

TEST_F(AdapterLoss, AHangUpDuringAWaitMarksTheAdapterGoneAndClosesThePort) {
    ASSERT_TRUE(link.send(viewOf(request)));
    unplug();
    EXPECT_FALSE(link.wait(kDefaultTimeoutMs));
    EXPECT_TRUE(link.adapterGone());
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.adapterGoneReason(), "the adapter " + pty.slavePath() + " is gone");
    // Nothing more goes out, and no wait pretends to listen.
    EXPECT_FALSE(link.send(viewOf(request)));
    EXPECT_FALSE(link.wait(20));
    EXPECT_TRUE(link.adapterGone());
}

TEST_F(AdapterLoss, TheDrainBeforeAFrameFindsTheHangUpToo) {
    unplug();
    link.flush();
    EXPECT_TRUE(link.adapterGone());
    EXPECT_FALSE(link.send(viewOf(request)));
}

TEST_F(AdapterLoss, AWriteToAHungUpLineFindsIt) {
    unplug();
    EXPECT_FALSE(link.send(viewOf(request)));
    EXPECT_TRUE(link.adapterGone());
}

TEST_F(AdapterLoss, AQuietLineIsNoLoss) {
    // Nothing arrives on a line whose other side is open: waits and drains
    // end by their time, the port stays.
    EXPECT_FALSE(link.wait(30));
    link.flush(20);
    ASSERT_TRUE(link.send(viewOf(request)));
    EXPECT_FALSE(link.adapterGone());
    EXPECT_TRUE(link.connected());
}

TEST_F(AdapterLoss, AConnectEndsTheLoss) {
    unplug();
    link.flush();
    ASSERT_TRUE(link.adapterGone());
    PseudoTerminal other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(connectDevice(link, other.slavePath().c_str(), 115200));
    EXPECT_FALSE(link.adapterGone());
    EXPECT_TRUE(link.send(viewOf(request)));
    EXPECT_EQ(hexString(other.read(request.size(), 1000)), hexString(request));
}

}  // namespace
