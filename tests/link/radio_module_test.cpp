#include <gtest/gtest.h>

#include <string>

#include "link/connection.h"
#include "link/frame_text.h"
#include "link/link.h"
#include "link/radio_address.h"
#include "link/radio_configuration.h"
#include "link/radio_link.h"
#include "link/tx_frame.h"
#include "link_test_state.h"
#include "protocol/retry_policy.h"
#include "radio_module_player.h"
#include "support/hex_bytes.h"
#include "support/pseudo_terminal.h"

namespace {

// ND answer frame data of a node: network, 64-bit address low half, name.
std::string ndAnswer(const char* network, const char* low, const char* nameHex) {
    return std::string("88 01 4e 44 00 ") + network + " 00 13 a2 00 " + low + " " + nameHex +
           " 00 ff fe 01 00 c1 05 10 1e 00 03 00 00";
}

class RadioModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(connectDevice(link, pty.slavePath().c_str(), 115200));
    }

    std::string lastFramePrinted() { return lastFrameText(link.dispatcher); }

    PseudoTerminal pty;
    // Stands in for the inverter interface; outlives the link, whose
    // dispatcher may point at it.
    RecordingLayer inverter;
    RadioLink link;
};

TEST_F(RadioModuleTest, LocalAtQueryAndSetting) {
    RadioModulePlayer player(
        pty, {{{{wireFrame("88 01 4e 49 00 57 4f 52 4b 53 54 41 54 49 4f 4e 00"), 30}}},
              {{{wireFrame("88 01 49 44 00"), 0}}}});
    LocalAtChannel local(link, kDefaultTimeoutMs);
    EXPECT_TRUE(local.sendText("NI"));
    EXPECT_EQ(lastFramePrinted(), "NI/+OK= \"WORKSTATION\" \n");
    const auto setting = bytes("49 44 01 2c");
    EXPECT_TRUE(local.send(viewOf(setting)));
    EXPECT_EQ(lastFramePrinted(), "ID/+OK=\n");
    player.finish();
    ASSERT_EQ(player.requests.size(), 2u);
    EXPECT_EQ(hexString(player.requests[0]), hexString(wireFrame("09 01 4e 49")));
    EXPECT_EQ(hexString(player.requests[1]), hexString(wireFrame("08 01 49 44 01 2c")));
}

TEST_F(RadioModuleTest, RemoteAtCommandGoesToTheTargetAndIgnoresItsTransmitStatus) {
    RadioAddress module;
    ASSERT_TRUE(parseRadioAddress("^40000101-1001", module));
    RadioModulePlayer player(
        pty, {{{{wireFrame("8b 03 10 01 00 00 00"), 10},
                {wireFrame("97 03 00 13 a2 00 40 00 01 01 10 01 4e 49 00 54 2d 31 00"), 30}}}});
    RemoteAtChannel remote(link, module, kDefaultTimeoutMs);
    EXPECT_TRUE(remote.sendText("NI"));
    EXPECT_EQ(lastFramePrinted(), "NI/+OK= \"T-1\" \n");
    EXPECT_EQ(link.dispatcher.txStatusCount, 1u);
    player.finish();
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_EQ(hexString(player.requests[0]),
              hexString(wireFrame("17 03 00 13 a2 00 40 00 01 01 10 01 00 4e 49")));
}

TEST_F(RadioModuleTest, AtCommandWithoutAnswerFailsAfterTheTimeout) {
    RadioModulePlayer player(pty, std::vector<PlayerStep>(1));
    LocalAtChannel local(link, 200);
    EXPECT_FALSE(local.sendText("VR"));
    player.finish();
    EXPECT_EQ(player.requests.size(), 1u);
}

TEST_F(RadioModuleTest, AwaitedTransmitStatusEndsTheWaitAndIsCounted) {
    RadioModulePlayer player(pty, {{{{wireFrame("8b 07 ff fe 02 21 00"), 20}}}});
    const auto data = bytes("10 01 65 00 00 0a 01 01 01 00 00 aa bb 10 03");
    TxFrame frame;
    frame.buildTransmitFrames(0x10, 7, RadioAddress{}, viewOf(data));
    link.flush();
    link.dispatcher.awaitingTxStatus = true;
    EXPECT_TRUE(link.sendAndWait(frame.view(), kDefaultTimeoutMs));
    const ApiFrameDispatcher& dispatcher = link.dispatcher;
    EXPECT_EQ(dispatcher.txStatusCount, 1u);
    EXPECT_EQ(dispatcher.retryTotal, 2u);
    EXPECT_EQ(dispatcher.deliveryFailures, 1u);
    EXPECT_EQ(dispatcher.lastDeliveryStatus, 0x21u);
    EXPECT_EQ(dispatcher.discoveryCount, 0u);
    player.finish();
}

TEST_F(RadioModuleTest, UnawaitedTransmitStatusLeavesTheWaitToTheInverterReply) {
    inverter.replyOnReceive = true;
    link.dispatcher.setUpper(&inverter);
    const char* reply = "90 00 13 a2 00 40 00 01 01 10 01 01 10 01 aa 10 03";
    RadioModulePlayer player(
        pty, {{{{wireFrame("8b 07 10 01 00 00 00"), 10}, {wireFrame(reply), 150}}}});
    const auto data = bytes("10 01 aa 10 03");
    TxFrame frame;
    frame.buildTransmitFrames(0x10, 7, RadioAddress{}, viewOf(data));
    link.flush();
    EXPECT_TRUE(link.sendAndWait(frame.view(), kDefaultTimeoutMs));
    ASSERT_EQ(inverter.received.size(), 1u);
    EXPECT_EQ(hexString(inverter.received[0]), "10 01 aa 10 03");
    EXPECT_EQ(link.dispatcher.txStatusCount, 1u);
    player.finish();
}

TEST_F(RadioModuleTest, NodeDiscoveryListsEveryAnsweringNode) {
    NodePrinter printer;
    link.dispatcher.listener = &printer;
    RadioModulePlayer player(
        pty, {{{{wireFrame(ndAnswer("10 01", "40 00 01 01", "54 55 52 42 49 4e 45 2d 31")), 50},
                {wireFrame(ndAnswer("10 02", "40 00 01 02", "54 55 52 42 49 4e 45 2d 32")), 100},
                {wireFrame(ndAnswer("20 01", "40 a0 e0 01", "41 4e 45 4d")), 100}}}});
    testing::internal::CaptureStdout();
    int answers = discoverNodes(link, 50);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# 0013a200-40000101 (1001) 'TURBINE-1' 0x30000\n"
              "# 0013a200-40000102 (1002) 'TURBINE-2' 0x30000\n"
              "# 0013a200-40a0e001 (2001) 'ANEM' 0x30000\n");
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(printer.nodeCount, 3u);
    player.finish();
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_EQ(hexString(player.requests[0]), "7e 00 04 09 01 4e 44 63");
}

TEST_F(RadioModuleTest, NodeDiscoveryWithoutAnswersOrWithoutLink) {
    RadioModulePlayer player(pty, std::vector<PlayerStep>(1));
    EXPECT_EQ(discoverNodes(link, 10), 0);  // 80 ms for the first answer
    player.finish();
    EXPECT_EQ(lastFramePrinted(), ";other 0\n\n\n");

    link.drop();
    EXPECT_EQ(discoverNodes(link, 10), -1);
}

}  // namespace
