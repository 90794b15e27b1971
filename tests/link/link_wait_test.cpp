#include <gtest/gtest.h>

#include <string>

#include "link/connection.h"
#include "link/link.h"
#include "link/radio_link.h"
#include "link/tx_frame.h"
#include "protocol/retry_policy.h"
#include "radio_module_player.h"
#include "support/hex_bytes.h"
#include "support/pseudo_terminal.h"

namespace {

class LinkWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(connectDevice(link, pty.slavePath().c_str(), 115200));
    }

    PseudoTerminal pty;
    RadioLink link;
};

TEST_F(LinkWaitTest, WaitOfTheDefaultTimeoutEndsWithTheAnswer) {
    const auto answer = wireFrame("88 01 4e 49 00");
    RadioModulePlayer player(pty, {{{{answer, 100}}}});
    TxFrame frame;
    frame.buildApiFrame(0x09, 1, ByteView("NI"));
    ASSERT_TRUE(link.flush());
    EXPECT_TRUE(link.sendAndWait(frame.view(), kDefaultTimeoutMs));
    player.finish();
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_EQ(hexString(player.requests[0]), "7e 00 04 09 01 4e 49 5e");
    EXPECT_EQ(hexString(link.capture.view()), hexString(answer));
}

TEST_F(LinkWaitTest, OnlyEmptyPollsCountSoAWaitLastsWhileDataKeepsComing) {
    // 60 transmit statuses, 5 ms apart, nobody awaiting them: none ends the
    // wait, and a wait of 250 ms (ten empty polls allowed) sees every one.
    PlayerStep step;
    for (int i = 0; i < 60; ++i) step.answers.push_back({wireFrame("8b 01 10 01 00 00 00"), 5});
    RadioModulePlayer player(pty, {step});
    const auto request = bytes("7e 00 04 09 01 4e 49 5e");
    ASSERT_TRUE(link.send(viewOf(request)));
    EXPECT_FALSE(link.wait(250));
    player.finish();
    EXPECT_EQ(link.dispatcher.txStatusCount, 60u);
}

TEST_F(LinkWaitTest, FlushTakesInLateBytesAndForgetsThem) {
    pty.write(wireFrame("88 01 4e 49 00"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(link.flush());
    EXPECT_EQ(link.capture.length, 0u);
    EXPECT_EQ(link.dispatcher.lastApiId, 0u);
    EXPECT_FALSE(link.port->layer->replied);
    EXPECT_FALSE(link.wait(20));
}

TEST_F(LinkWaitTest, TraceShowsSentFramesAndReceivedBytesInHex) {
    link.traceBits = kTraceSent | kTraceReceived;
    const auto answer = wireFrame("88 01 4e 49 00");
    RadioModulePlayer player(pty, {{{{answer, 0}}}});
    TxFrame frame;
    frame.buildApiFrame(0x09, 1, ByteView("NI"));
    // Traces go to standard error: standard output is the commands' data.
    testing::internal::CaptureStderr();
    link.flush();
    EXPECT_TRUE(link.sendAndWait(frame.view(), 1000));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "7e000409014e495e\n7e0005880"
              "14e4900df\n");
    player.finish();

    // Nothing arrived since the flush: the received trace prints nothing.
    testing::internal::CaptureStderr();
    link.flush();
    EXPECT_FALSE(link.wait(20));
    link.send(ByteView());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
