#pragma once
#include <cstdint>
#include <vector>

#include "core/byte_view.h"

// What ties an inverter reply to the request it answers.  A reply carries the
// request's code, the sequence number of the attempt it answers and the
// replying turbine's address; some also echo an argument of the request in
// their payload.  A reply that carries all of them answers the request in
// flight; any other is stale -- a late or duplicated answer to an earlier
// request of the same code -- and taking it would print or store another
// request's data as this one's.

// One 16-bit little-endian word of the reply payload that must equal a value
// of the request.  A negative offset counts from the end of the payload.  A
// payload too short to hold the word is left to the caller to judge (a short
// answer keeps its meaning: no data, a failure), so the echo only rejects a
// payload that holds a different value.
struct PayloadEcho {
    bool used = false;
    int32_t offset = 0;
    uint16_t value = 0;
};

struct ReplyEcho {
    PayloadEcho words[2];

    static ReplyEcho none() { return ReplyEcho{}; }
    static ReplyEcho word(int32_t offset, uint32_t value);
    static ReplyEcho words2(int32_t offset1, uint32_t value1, int32_t offset2, uint32_t value2);
    bool heldBy(const ByteView& payload) const;
};

// The request in flight, as far as its reply must show it.
struct AwaitedReply {
    bool active = false;
    uint16_t code = 0;
    uint32_t address = 0;    // 0: any sender (broadcast, bootloader form)
    uint64_t sequences = 0;  // bit n: an attempt went out with sequence n
    ReplyEcho echo;
};

// Whether the inverters of this run return the request's sequence number.
// Until one reply does, a reply with a foreign sequence that cannot be a late
// answer to an earlier request of the run is held back as a candidate (a reply
// with sequence 0 always is: 0 is no proof either way, neither of an echo nor
// of a late answer to a request that went out with 0); when
// the attempt ends without a better one the inverter is taken not to echo the
// sequence, and from then on replies are matched without it.
enum class SequenceEcho { Unknown, Echoed, NotEchoed };

// The header fields of a decoded reply.
struct ReplyHeader {
    uint32_t address = 0;
    uint32_t sequence = 0;
    uint32_t kind = 0;
    uint32_t code = 0;
};

enum class ReplyVerdict {
    Answer,     // belongs to the request in flight
    Stale,      // belongs to another request: dropped
    Candidate,  // matches but for a sequence number of unknown meaning
};

class ReplyMatcher {
  public:
    // Starts a request: its code, the address it names, what its payload echoes.
    void begin(uint16_t code, uint32_t address, const ReplyEcho& echo);
    // One more attempt went out with this sequence number.
    void addAttempt(uint32_t sequence);
    // The request is over; its sequences now mark stale replies.
    void end();

    ReplyVerdict judge(const ReplyHeader& header, const ByteView& payload) const;
    // An answer that carried one of the request's sequences proves that the
    // inverters echo it.
    void noteAnswer(const ReplyHeader& header);
    // The attempt ended with only a candidate: the inverter does not echo.
    void adoptCandidate();

    bool active() const { return awaited.active; }
    SequenceEcho sequenceEcho() const { return echoState; }

    // Replies still owed by earlier requests: an attempt whose request got
    // fewer packets than it sent attempts may yet be answered late.  Matched
    // by code only, such a late answer passes for the next request's, so
    // requests to an inverter that does not echo the sequence first wait
    // for what is owed (runTransaction).
    void noteOwed(uint32_t attempts, uint32_t packets);
    uint32_t owedReplies = 0;

    // Under code-only matching a late or repeated answer to an earlier
    // request of the same code can be told only by its content: an answer
    // identical to one taken for the same code with another argument (another
    // table) is that request's, not this one's.
    void noteTaken(uint16_t code, uint32_t argument, const ByteView& payload);
    bool takenForAnother(uint16_t code, uint32_t argument, const ByteView& payload) const;

    struct TakenAnswer {
        uint16_t code = 0;
        uint32_t argument = 0;
        std::vector<uint8_t> payload;
    };
    std::vector<TakenAnswer> takenAnswers;

    AwaitedReply awaited;
    SequenceEcho echoState = SequenceEcho::Unknown;
    uint64_t earlierSequences = 0;  // sent by earlier requests of this run
    uint32_t staleReplies = 0;
};
