#include "protocol/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "inverter_frames.h"
#include "link/connection.h"
#include "protocol/sequence_counter.h"
#include "scripted_radio.h"
#include "support/hex_bytes.h"
#include "support/pseudo_terminal.h"

namespace {

TEST(SequenceCounter, TakesSixBitNumbersAndWrapsAfter63) {
    SequenceCounter counter(62 + 64);  // only the low six bits count
    EXPECT_EQ(counter.peek(), 62u);
    EXPECT_EQ(counter.take(), 62u);
    EXPECT_EQ(counter.take(), 63u);
    EXPECT_EQ(counter.take(), 0u);
    EXPECT_EQ(counter.peek(), 1u);
    counter.set(200);
    EXPECT_EQ(counter.peek(), 200u & 0x3F);
}

// A fresh run starts its sequence numbers where initialSequenceNumber says:
// TURBINECTL_FIRST_SEQUENCE pins it for 0 to 63; any other text is ignored
// and the calendar time's low six bits are taken.
TEST(SessionStart, AFreshSessionStartsFromTheInitialSequenceNumber) {
    const struct {
        const char* pinned;
        int first;  // -1: not pinned
    } cases[] = {
        {"0", 0}, {"42", 42}, {"63", 63}, {"64", -1}, {"-1", -1}, {"7x", -1}, {"", -1},
    };
    // Whatever the test's environment pinned is put back afterwards.
    const char* outer = std::getenv("TURBINECTL_FIRST_SEQUENCE");
    const bool pinnedOutside = outer != nullptr;
    const std::string kept = outer ? outer : "";
    for (const auto& c : cases) {
        ASSERT_EQ(setenv("TURBINECTL_FIRST_SEQUENCE", c.pinned, 1), 0);
        if (c.first >= 0) {
            EXPECT_EQ(initialSequenceNumber(), static_cast<uint32_t>(c.first)) << c.pinned;
            Session session;
            EXPECT_EQ(session.sequence.peek(), static_cast<uint32_t>(c.first)) << c.pinned;
        } else {
            const uint32_t before = static_cast<uint32_t>(std::time(nullptr)) & 0x3F;
            const uint32_t initial = initialSequenceNumber();
            const uint32_t after = static_cast<uint32_t>(std::time(nullptr)) & 0x3F;
            EXPECT_TRUE(initial == before || initial == after) << c.pinned << ": " << initial;
        }
    }
    if (pinnedOutside) {
        setenv("TURBINECTL_FIRST_SEQUENCE", kept.c_str(), 1);
    } else {
        unsetenv("TURBINECTL_FIRST_SEQUENCE");
    }
}

TEST(SessionInterfaces, OnlyTheLettersAAndSChooseTheNextReplysInterface) {
    Session session(10);
    EXPECT_EQ(session.selectedInterface(), 's');
    EXPECT_EQ(session.link.dispatcher.pendingUpper, &session.framedInterface);
    EXPECT_TRUE(session.selectInterface('a'));
    EXPECT_EQ(session.selectedInterface(), 'a');
    EXPECT_EQ(session.link.dispatcher.pendingUpper, &session.textInterface);
    for (char other : {'q', 'S', '\0'}) {
        EXPECT_FALSE(session.selectInterface(other)) << other;
        EXPECT_EQ(session.selectedInterface(), 'a') << other;
    }
    EXPECT_TRUE(session.selectInterface('s'));
    EXPECT_EQ(session.link.dispatcher.pendingUpper, &session.framedInterface);
}

// The session's link over a pseudo-terminal, the test playing the local
// radio module.
class SessionStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(connectDevice(session.link, pty.slavePath().c_str(), 115200));
    }
    // What reaches standard error while the link waits for a reply that the
    // module sends as radio data.
    std::string replyTraces(const std::vector<uint8_t>& radioData, bool& replied) {
        session.link.flush();
        pty.write(receivePacketFrame(radioData));
        testing::internal::CaptureStderr();
        replied = session.link.wait(500);
        return testing::internal::GetCapturedStderr();
    }

    PseudoTerminal pty;
    Session session{10};
};

TEST_F(SessionStackTest, InverterRepliesReachTheDecoderAndEndTheWait) {
    bool replied = false;
    EXPECT_EQ(replyTraces(replyFrame(101, 0x0500, {0xAA, 0xBB}), replied), "");
    EXPECT_TRUE(replied);
    EXPECT_EQ(session.decoder.address(), 101u);
    EXPECT_EQ(session.decoder.code(), 0x0500u);
    EXPECT_EQ(hexString(session.decoder.payload()), "aa bb");
}

// The decoder reports dropped packets only when the run's link is verbose.
TEST_F(SessionStackTest, DroppedPacketsAreReportedWithTheLinksVerbosity) {
    const std::vector<uint8_t> tooShort = bytes("10 01 65 00 00 0a 10 03");
    bool replied = true;
    EXPECT_EQ(replyTraces(tooShort, replied), "");
    EXPECT_FALSE(replied);
    session.link.verbosity = 1;
    EXPECT_EQ(replyTraces(tooShort, replied),
              "Short packet:   (4)  65, 00, 00, 0a,\n"
              "From raw:  (8)  10, 01, 65, 00, 00, 0a, 10, 03,\n");
    EXPECT_FALSE(replied);
}

TEST_F(SessionStackTest, TextRepliesGoToTheTextDecoderOnceItsInterfaceIsChosen) {
    ASSERT_TRUE(session.selectInterface('a'));
    bool replied = false;
    const std::string line = "ok hello\r\n";
    replyTraces(std::vector<uint8_t>(line.begin(), line.end()), replied);
    EXPECT_TRUE(replied);
    EXPECT_STREQ(session.textDecoder.line(), "ok hello");
    EXPECT_EQ(session.decoder.packetsReceived(), 0u);
}

// A reconnect puts the framed interface back above the dispatcher, whatever
// the run chose before.
TEST_F(SessionStackTest, EveryConnectSelectsTheFramedInterface) {
    ASSERT_TRUE(session.selectInterface('a'));
    ASSERT_TRUE(connectDevice(session.link, pty.slavePath().c_str(), 115200));
    EXPECT_EQ(session.selectedInterface(), 's');
    bool replied = false;
    replyTraces(replyFrame(101, 0x0300), replied);
    EXPECT_TRUE(replied);
    EXPECT_EQ(session.decoder.code(), 0x0300u);
}

}  // namespace
