#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "link_fixture.h"

namespace {

// n attempts of t ms each; 0 attempts: send once and take the transmit status.
RetryPolicy attempts(uint32_t t, uint32_t n) {
    RetryPolicy policy;
    policy.timeoutMs = t;
    policy.attempts = n == 0 ? 1 : n;
    policy.transmitOnly = n == 0;
    return policy;
}

// Every test builds its request in a packet of its own.
class TransactionTest : public LinkFixture {
  protected:
    void buildTimeRequest() {
        buildRequest(inverterRequest, 0x0300, 10, session().sequence.take(), target().turbine, {});
    }
    // The request to the fixture's target under the given policy.
    ExchangeResult transact(const RetryPolicy& policy) {
        return runTransaction(session(), target().withPolicy(policy), inverterRequest);
    }
    InverterRequest inverterRequest;
};

std::string plainHex(const ByteView& v) {
    std::string s = hexString(v);
    std::erase(s, ' ');
    return s;
}

TEST_F(TransactionTest, RetriesWithANewSequenceNumberAndSecurityCodeUntilAnswered) {
    session().security = {2, 0x1111, 0x0222};
    std::atomic<int> seen{0};
    start(inverterScript([&](const SentRequest&, std::vector<uint8_t>& payload) {
        payload = {0x01, 0x02, 0x03, 0x04};
        return ++seen == 3;  // the first two attempts go unanswered
    }));
    buildTimeRequest();
    const ExchangeResult result = transact(attempts(300, 4));
    ASSERT_TRUE(result.answered());

    auto requests = requestsSent();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(requests[i].valid);
        EXPECT_EQ(requests[i].code, 0x0300);
        EXPECT_EQ(requests[i].address, 101u);
        EXPECT_EQ(requests[i].sequenceByte, 10 + i);
        EXPECT_EQ(requests[i].security,
                  securityCode(session().security, static_cast<uint8_t>(10 + i)));
    }
    EXPECT_NE(requests[0].security, requests[1].security);
    EXPECT_EQ(hexString(result.reply.payload()), "01 02 03 04");
    EXPECT_EQ(session().sequence.peek(), 13u);
}

TEST_F(TransactionTest, GivesUpAfterTheLastAttempt) {
    start(inverterScript([](const SentRequest&, std::vector<uint8_t>&) { return false; }));
    buildTimeRequest();
    EXPECT_FALSE(transact(attempts(250, 2)).answered());
    EXPECT_EQ(requestsSent().size(), 2u);
}

struct WrongReplyCase {
    const char* name;
    uint8_t kind;
    uint16_t code;
};

// A packet that ends the wait but is not the answer (an echo of the request,
// another request's answer) costs the attempt; the next one goes out at once.
TEST_F(TransactionTest, OnlyAReplyOfKind80WithTheRequestCodeEndsTheTransaction) {
    const WrongReplyCase cases[] = {
        {"echo of the request", 0x00, 0x0300},
        {"kind 0xC0", 0xC0, 0x0300},
        {"another code", 0x80, 0x0301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRadio module;
        std::atomic<int> seen{0};
        auto inverter = std::make_shared<InverterSide>();
        ASSERT_TRUE(
            module.start(session().link, [&, inverter](ScriptedRadio& r, const ApiFrame& frame) {
                if (frame.api != 0x10) return;
                r.send(txStatusFrame(frame.frameId()));
                if (!inverter->take(frame)) return;
                bool first = ++seen == 1;
                r.send(receivePacketFrame(first ? replyFrame(101, c.code, {}, c.kind)
                                                : replyFrame(101, 0x0300, {0xAA})));
            }));
        buildTimeRequest();
        EXPECT_FALSE(transact(attempts(1000, 1)).answered());
        const ExchangeResult answered = transact(attempts(1000, 1));
        EXPECT_TRUE(answered.answered());
        EXPECT_EQ(hexString(answered.reply.payload()), "aa");
        module.stop();
    }
}

// A command may hold one answer while the next request goes out (an event
// range, a poll round); the receive buffers are refilled by then, so the
// answer it holds must be its own.  Both answers have the same length, so a
// view into the decoder would now show the second one.
TEST_F(TransactionTest, AKeptResultHoldsItsOwnReplyWhileTheNextRequestIsAnswered) {
    std::atomic<int> seen{0};
    start(inverterScript([&](const SentRequest&, std::vector<uint8_t>& payload) {
        payload = ++seen == 1 ? bytes("01 02 03 04") : bytes("05 06 07 08");
        return true;
    }));
    buildTimeRequest();
    const ExchangeResult first = transact(attempts(300, 1));
    ASSERT_TRUE(first.answered());
    buildTimeRequest();
    const ExchangeResult second = transact(attempts(300, 1));
    ASSERT_TRUE(second.answered());

    EXPECT_EQ(hexString(first.reply.payload()), "01 02 03 04");
    EXPECT_EQ(first.reply.address, 101u);
    EXPECT_EQ(first.reply.code, 0x0300u);
    EXPECT_EQ(hexString(second.reply.payload()), "05 06 07 08");
}

// The same for the text interface: each result keeps the line and the block
// that answered it.
TEST_F(TransactionTest, AKeptTextResultHoldsItsOwnLineAndBlock) {
    std::atomic<int> seen{0};
    start([&](ScriptedRadio& r, const ApiFrame& frame) {
        if (frame.api != 0x10) return;
        r.send(txStatusFrame(frame.frameId()));
        // A capitalised line is followed by a block: length, bytes, their XOR.
        r.send(receivePacketFrame(++seen == 1 ? bytes("44 41 54 41 0d 03 41 42 43 40")
                                              : bytes("56 61 6c 73 0d 02 01 02 03")));
    });
    Target textTarget = target();
    textTarget.interface = 'a';
    const ExchangeResult first = exchangeFrame(session(), textTarget, ByteView("C"), 300, 1);
    ASSERT_TRUE(first.answered());
    const ExchangeResult second = exchangeFrame(session(), textTarget, ByteView("r"), 300, 1);
    ASSERT_TRUE(second.answered());

    EXPECT_EQ(first.text.line, "DATA");
    EXPECT_EQ(hexString(first.text.blockView()), "41 42 43");
    EXPECT_EQ(second.text.line, "Vals");
    EXPECT_EQ(hexString(second.text.blockView()), "01 02");
}

TEST_F(TransactionTest, DoubledEscapeInAddressAndSequenceStillMatchesTheReply) {
    target().turbine = 16;
    session().sequence.set(16);
    start(inverterScript([](const SentRequest&, std::vector<uint8_t>&) { return true; }, 16));
    buildTimeRequest();
    ASSERT_TRUE(transact(attempts(300, 1)).answered());
    auto frames = framesSent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(hexString(frames[0].radioData()).substr(0, 23), "10 01 10 10 00 00 0a 10");
}

struct LeadingFrameCase {
    const char* name;
    int leadingStatus;  // -1: none, else the delivery status
    bool succeeds;
    size_t framesSent;
};

// A request longer than one radio frame: the second frame goes out only once
// the module has confirmed the delivery of the first within 70 ms.
TEST_F(TransactionTest, LongRequestWaitsForTheConfirmationOfEachLeadingFrame) {
    const LeadingFrameCase cases[] = {
        {"confirmed", 0, true, 2},
        {"not confirmed", -1, false, 1},
        {"delivery failed", 0x21, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRadio module;
        // A fresh run for each case, so that its frame identifiers start anew.
        TestRun caseRun(101, 300, 3);
        auto inverter = std::make_shared<InverterSide>();
        ASSERT_TRUE(module.start(
            caseRun.session.link, [&, inverter](ScriptedRadio& r, const ApiFrame& frame) {
                if (frame.api != 0x10) return;
                bool complete = inverter->take(frame);
                if (!complete && c.leadingStatus >= 0) {
                    r.send(txStatusFrame(frame.frameId(), static_cast<uint8_t>(c.leadingStatus)));
                }
                if (complete) r.send(receivePacketFrame(replyFrame(101, inverter->parsed.code)));
            }));
        buildRequest(inverterRequest, 0x5812, 10, caseRun.session.sequence.take(),
                     caseRun.target().turbine,
                     {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                      20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38});
        ASSERT_GT(inverterRequest.wireForm(caseRun.session.security).length, kMaxFrameData);
        EXPECT_EQ(runTransaction(caseRun.session, caseRun.target().withPolicy(attempts(300, 1)),
                                 inverterRequest)
                      .answered(),
                  c.succeeds);

        auto frames = module.frames();
        ASSERT_EQ(frames.size(), c.framesSent);
        EXPECT_EQ(frames[0].frameId(), 32);
        if (frames.size() == 2) {
            EXPECT_EQ(frames[1].frameId(), 33);
        }
        module.stop();
    }
}

struct StatusOnlyCase {
    const char* name;
    int status;  // -1: none
    bool succeeds;
};

TEST_F(TransactionTest, WithoutTriesTheTransmitStatusAloneCompletesTheExchange) {
    const StatusOnlyCase cases[] = {
        {"delivered", 0, true},
        {"delivery failed", 0x21, false},
        {"no status", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRadio module;
        ASSERT_TRUE(module.start(session().link, [&](ScriptedRadio& r, const ApiFrame& frame) {
            if (frame.api == 0x10 && c.status >= 0) {
                r.send(txStatusFrame(frame.frameId(), static_cast<uint8_t>(c.status)));
            }
        }));
        buildTimeRequest();
        // The time-out is far beyond the 250 ms status wait: only the
        // status can end the exchange.
        EXPECT_EQ(transact(attempts(60000, 0)).answered(), c.succeeds);
        EXPECT_EQ(module.frames().size(), 1u);
        module.stop();
    }
}

TEST_F(TransactionTest, FrameIdentifiersRunThroughMultiplesOfFourFrom16To140) {
    start([](ScriptedRadio& r, const ApiFrame& frame) {
        if (frame.api == 0x10) r.send(txStatusFrame(frame.frameId()));
    });
    buildTimeRequest();
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(transact(attempts(300, 0)).answered());
    auto frames = framesSent();
    ASSERT_EQ(frames.size(), 30u);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(frames[i].frameId(), 32 + 4 * i);
    EXPECT_EQ(frames[28].frameId(), 16);
    EXPECT_EQ(frames[29].frameId(), 20);
}

TEST_F(TransactionTest, TraceBitsPrintRequestFramesAndReply) {
    start(inverterScript([](const SentRequest&, std::vector<uint8_t>& payload) {
        payload = {0x10, 0x20};
        return true;
    }));
    buildTimeRequest();
    std::string wire = plainHex(inverterRequest.wireForm(session().security));
    session().link.traceBits = kTraceRequest | kTraceFrames | kTraceReply;
    // Traces go to standard error: standard output is the commands' data.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ok = transact(attempts(300, 1)).answered();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(ok);
    // The frames as the module received them, back in their wire form.
    std::string frames;
    for (const ApiFrame& frame : framesSent()) {
        std::vector<uint8_t> frameData = frame.data;
        frameData.insert(frameData.begin(), frame.api);
        frames += plainHex(viewOf(apiFrameBytes(frameData)));
    }
    std::string reply = plainHex(session().decoder.packet.view());
    // The scripted inverter returns no sequence number, which is said once
    // before the reply is taken.
    EXPECT_EQ(out, wire + "\n" + frames + "\n" +
                       "turbinectl: turbine 101 does not return the request's sequence number in "
                       "its replies; matching them by request code only\n" +
                       reply + "\n");
    EXPECT_EQ(frames.substr(6, 4), "1020");  // transmit request, frame id 32
    EXPECT_EQ(reply.substr(0, 22), "6500000a80000300001020");
}

TEST_F(TransactionTest, ExchangeWithoutALinkFailsAfterItsCycles) {
    buildTimeRequest();
    EXPECT_FALSE(transact(attempts(250, 2)).answered());
    EXPECT_FALSE(exchangeFrame(session(), target(), ByteView(), 250, 1).answered());
}

}  // namespace
