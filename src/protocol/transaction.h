#pragma once
#include <cstdint>
#include <functional>

#include "core/byte_buffer.h"
#include "link/link.h"
#include "protocol/exchange_result.h"
#include "protocol/inverter_request.h"
#include "protocol/reply_match.h"
#include "protocol/retry_policy.h"
#include "protocol/session.h"
#include "protocol/target.h"

// Sends the request under the policy until an answer arrives (see
// RetryPolicy for which attempts take a fresh sequence number and security
// code).  The answer must carry the request's
// code, the sequence number of one of its attempts, the addressed turbine
// (when one is named) and the echo; replies that answer other requests are
// dropped and the wait goes on.  An answer that `accepted` turns down does
// not end the request: the next attempt follows, and when none is left the
// result is Unconfirmed.
// The request goes to the target's turbine behind the target's module, under
// the target's retry policy.
//
// A request whose words depend on its sequence number (the site-key reset)
// passes `rebuild`: it builds the request for every attempt, the first
// included, and takes its sequence number from the counter itself; the
// request is otherwise sent exactly as every other.
using AnswerCheck = bool (*)(const OwnedReply& reply);
using AttemptBuilder = std::function<void(InverterRequest& request, SequenceCounter& sequence)>;
ExchangeResult runTransaction(Session& session, const Target& target, InverterRequest& request,
                              const ReplyEcho& echo = ReplyEcho::none(),
                              AnswerCheck accepted = nullptr,
                              const AttemptBuilder& rebuild = nullptr);

// Marks one request in flight for the reply matcher for as long as it lives:
// every exchange of its attempts awaits the same reply.  Does nothing when a
// request is already in flight or the bytes are not an inverter request.
class AwaitedRequest {
  public:
    AwaitedRequest(ReplyMatcher& matcher, const ByteView& framed, const ReplyEcho& echo);
    AwaitedRequest(ReplyMatcher& matcher, uint16_t code, uint32_t address, const ReplyEcho& echo);
    ~AwaitedRequest();
    AwaitedRequest(const AwaitedRequest&) = delete;
    AwaitedRequest& operator=(const AwaitedRequest&) = delete;

  private:
    void start(uint16_t code, uint32_t address, const ReplyEcho& echo);
    ReplyMatcher& matcher;
    bool owner = false;
};

// Wraps bytes into transmit frames to the target's module and runs `cycles`
// send-and-wait cycles (0: only the transmit status), the answer coming back
// on the target's interface.  Bytes that start with 0x10 are an inverter
// frame and need a reply with its code and kind 0x80.  A timeoutMs of 0 means
// the target's.  Before every frame the link drains for drainMs (link.h).
ExchangeResult exchangeFrame(Session& session, const Target& target, const ByteView& bytes,
                             uint32_t timeoutMs, uint32_t cycles, int drainMs = kRunDrain);

// The header fields of a framed inverter request (10 01 ..., 0x10 doubled);
// false when the bytes end before the code.
struct FramedRequestHeader {
    uint32_t address = 0;
    uint8_t service = 0;
    uint32_t sequence = 0;
    uint16_t code = 0;
};
bool framedRequestHeader(const ByteView& framed, FramedRequestHeader& header);
