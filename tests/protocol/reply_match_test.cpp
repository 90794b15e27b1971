#include "protocol/reply_match.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/packet_interfaces.h"

namespace {

ReplyHeader reply(uint32_t code, uint32_t sequence, uint32_t address = 101,
                  uint32_t kind = kKindReply) {
    ReplyHeader h;
    h.code = code;
    h.sequence = sequence;
    h.address = address;
    h.kind = kind;
    return h;
}

const char* name(ReplyVerdict v) {
    switch (v) {
        case ReplyVerdict::Answer:
            return "answer";
        case ReplyVerdict::Stale:
            return "stale";
        case ReplyVerdict::Candidate:
            return "candidate";
    }
    return "?";
}

}  // namespace

// A table read of table 3 to turbine 101, attempts with sequences 10 and 11,
// on a run whose inverters are known to return the sequence.
TEST(ReplyMatcher, OnlyTheReplyThatCarriesEverythingOfTheRequestAnswersIt) {
    ReplyMatcher m;
    m.echoState = SequenceEcho::Echoed;
    m.begin(0x5824, 101, ReplyEcho::word(0, 3));
    m.addAttempt(10);
    m.addAttempt(11);
    const std::vector<uint8_t> table3 = {3, 0, 2, 0, 7, 0, 8, 0};
    const std::vector<uint8_t> table6 = {6, 0, 2, 0, 7, 0, 8, 0};
    const std::vector<uint8_t> tooShort = {3};
    const struct {
        const char* what;
        ReplyHeader header;
        std::vector<uint8_t> payload;
        ReplyVerdict verdict;
    } cases[] = {
        {"latest attempt", reply(0x5824, 11), table3, ReplyVerdict::Answer},
        {"late answer to the first attempt", reply(0x5824, 10), table3, ReplyVerdict::Answer},
        {"sequence of another request", reply(0x5824, 9), table3, ReplyVerdict::Stale},
        {"another table's answer", reply(0x5824, 11), table6, ReplyVerdict::Stale},
        {"answer too short to echo", reply(0x5824, 11), tooShort, ReplyVerdict::Answer},
        {"another turbine", reply(0x5824, 11, 102), table3, ReplyVerdict::Stale},
        {"another code", reply(0x5812, 11), table3, ReplyVerdict::Stale},
        {"not a reply", reply(0x5824, 11, 101, 0x00), table3, ReplyVerdict::Stale},
    };
    for (const auto& c : cases) {
        const ByteView payload(c.payload.data(), static_cast<uint32_t>(c.payload.size()));
        EXPECT_STREQ(name(m.judge(c.header, payload)), name(c.verdict)) << c.what;
    }
}

TEST(ReplyMatcher, TailEchoesAreJudgedOnlyWhenThePayloadHoldsThemAll) {
    // page CRC answer: ... | crc | first | count
    const ReplyEcho echo = ReplyEcho::words2(-4, 16, -2, 4);
    const uint8_t right[] = {0xAA, 0xBB, 0x34, 0x12, 16, 0, 4, 0};
    const uint8_t wrongFirst[] = {0x34, 0x12, 17, 0, 4, 0};
    const uint8_t plain[] = {0x9C, 0x01};  // a bare word: the caller judges it
    EXPECT_TRUE(echo.heldBy(ByteView(right, sizeof right)));
    EXPECT_FALSE(echo.heldBy(ByteView(wrongFirst, sizeof wrongFirst)));
    EXPECT_TRUE(echo.heldBy(ByteView(plain, sizeof plain)));
}

TEST(ReplyMatcher, TheBroadcastAndBootloaderFormsAcceptAnySender) {
    ReplyMatcher m;
    m.echoState = SequenceEcho::Echoed;
    m.begin(0x8108, 0, ReplyEcho::none());
    m.addAttempt(5);
    EXPECT_EQ(m.judge(reply(0x8108, 5, 0x123456), ByteView()), ReplyVerdict::Answer);
}

// Until one reply carries a sequence of its request, a foreign sequence that
// no earlier request of the run went out with is only a candidate; an earlier
// request's sequence marks a late answer to that request.
TEST(ReplyMatcher, SequenceEchoIsLearntFromTheReplies) {
    ReplyMatcher m;
    m.begin(0x0500, 101, ReplyEcho::none());
    m.addAttempt(20);
    EXPECT_EQ(m.judge(reply(0x0500, 33), ByteView()), ReplyVerdict::Candidate);
    // Sequence 0 proves nothing: a firmware that does not echo may send 0.
    m.noteAnswer(reply(0x0500, 0));
    EXPECT_EQ(m.sequenceEcho(), SequenceEcho::Unknown);
    m.noteAnswer(reply(0x0500, 20));
    EXPECT_EQ(m.sequenceEcho(), SequenceEcho::Echoed);
    m.end();

    m.begin(0x0500, 101, ReplyEcho::none());
    m.addAttempt(21);
    EXPECT_EQ(m.judge(reply(0x0500, 20), ByteView()), ReplyVerdict::Stale);
    EXPECT_EQ(m.judge(reply(0x0500, 33), ByteView()), ReplyVerdict::Stale);
    m.end();

    ReplyMatcher fresh;
    fresh.begin(0x0500, 101, ReplyEcho::none());
    fresh.addAttempt(20);
    fresh.end();
    fresh.begin(0x0500, 101, ReplyEcho::none());
    fresh.addAttempt(21);
    EXPECT_EQ(fresh.judge(reply(0x0500, 20), ByteView()), ReplyVerdict::Stale);
    EXPECT_EQ(fresh.judge(reply(0x0500, 0), ByteView()), ReplyVerdict::Candidate);
    fresh.adoptCandidate();
    EXPECT_EQ(fresh.judge(reply(0x0500, 0), ByteView()), ReplyVerdict::Answer);
    EXPECT_EQ(fresh.judge(reply(0x0500, 0, 102), ByteView()), ReplyVerdict::Stale);
}

// An inverter that does not return the sequence puts 0 in its place.  A run
// whose first request went out with sequence 0 takes that request's reply as
// its answer, proves nothing by it, and must not then drop every later reply
// as a late answer to the first request.
TEST(ReplyMatcher, ARunThatStartsWithSequenceZeroStillLearnsThatTheInverterDoesNotEcho) {
    const struct {
        const char* what;
        uint32_t sent;
        uint32_t replied;
        ReplyVerdict verdict;
        SequenceEcho afterwards;  // once the attempt ended (a candidate adopted)
    } steps[] = {
        {"first request, sequence 0", 0, 0, ReplyVerdict::Answer, SequenceEcho::Unknown},
        {"second request", 1, 0, ReplyVerdict::Candidate, SequenceEcho::NotEchoed},
        {"third request", 2, 0, ReplyVerdict::Answer, SequenceEcho::NotEchoed},
    };
    ReplyMatcher m;
    for (const auto& step : steps) {
        m.begin(0x5824, 101, ReplyEcho::none());
        m.addAttempt(step.sent);
        const ReplyVerdict verdict = m.judge(reply(0x5824, step.replied), ByteView());
        EXPECT_STREQ(name(verdict), name(step.verdict)) << step.what;
        if (verdict == ReplyVerdict::Answer) m.noteAnswer(reply(0x5824, step.replied));
        if (verdict == ReplyVerdict::Candidate) m.adoptCandidate();
        EXPECT_EQ(m.sequenceEcho(), step.afterwards) << step.what;
        m.end();
    }
}

// With inverters that do return the sequence, a reply with sequence 0 while
// the sequence is still unknown is held back, never taken before the reply
// that carries the request's own sequence; once the echo is known it is stale.
TEST(ReplyMatcher, SequenceZeroNeverOutranksTheRequestsOwnSequence) {
    ReplyMatcher m;
    m.begin(0x5824, 101, ReplyEcho::none());
    m.addAttempt(0);
    m.end();
    m.begin(0x5824, 101, ReplyEcho::none());
    m.addAttempt(1);
    const struct {
        uint32_t sequence;
        ReplyVerdict verdict;
    } replies[] = {
        {0, ReplyVerdict::Candidate},  // late answer to the first request, or no echo
        {1, ReplyVerdict::Answer},
        {63, ReplyVerdict::Candidate},
    };
    for (const auto& r : replies)
        EXPECT_STREQ(name(m.judge(reply(0x5824, r.sequence), ByteView())), name(r.verdict))
            << "sequence " << r.sequence;
    m.noteAnswer(reply(0x5824, 1));
    EXPECT_EQ(m.sequenceEcho(), SequenceEcho::Echoed);
    EXPECT_EQ(m.judge(reply(0x5824, 0), ByteView()), ReplyVerdict::Stale);
}

// Matched by code only, an answer identical to the one taken for another
// table is that table's; the table's own earlier answer, another code, or
// other contents are no reason to doubt it.
TEST(ReplyMatcher, AnAnswerTakenForAnotherTableIsKnownByItsContents) {
    ReplyMatcher m;
    const std::vector<uint8_t> grid = {2, 0, 3, 0, 7, 0};
    const std::vector<uint8_t> other = {2, 0, 3, 0, 8, 0};
    const ByteView gridView(grid.data(), static_cast<uint32_t>(grid.size()));
    m.noteTaken(0x5824, 3, gridView);
    EXPECT_TRUE(m.takenForAnother(0x5824, 4, gridView));
    EXPECT_FALSE(m.takenForAnother(0x5824, 3, gridView));
    EXPECT_FALSE(m.takenForAnother(0x5821, 4, gridView));
    EXPECT_FALSE(
        m.takenForAnother(0x5824, 4, ByteView(other.data(), static_cast<uint32_t>(other.size()))));
    // A table read again with new contents replaces what was taken for it.
    m.noteTaken(0x5824, 3, ByteView(other.data(), static_cast<uint32_t>(other.size())));
    EXPECT_FALSE(m.takenForAnother(0x5824, 4, gridView));
}

// Attempts that brought no packet leave replies owed; a surplus packet (a
// duplicate, several turbines answering a broadcast) pays nothing back, so it
// cannot hide a late reply still on its way.
TEST(ReplyMatcher, OnlyMissingPacketsLeaveRepliesOwed) {
    ReplyMatcher m;
    m.noteOwed(3, 1);
    EXPECT_EQ(m.owedReplies, 2u);
    m.noteOwed(1, 3);
    EXPECT_EQ(m.owedReplies, 2u);
    m.noteOwed(2, 2);
    EXPECT_EQ(m.owedReplies, 2u);
}
