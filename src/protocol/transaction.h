#pragma once
#include <cstdint>

#include "core/byte_buffer.h"
#include "protocol/inverter_request.h"
#include "protocol/reply_match.h"

// Sends the request until a reply of kind 0x80 with the same code arrives, up
// to `tries` attempts with a fresh sequence number and security code each;
// tries 0 sends once and only waits for the transmit status.
// The reply must carry the request's code, the sequence number of one of its
// attempts, the addressed turbine (when one is named) and the echo; replies
// that answer other requests are dropped and the wait goes on.
bool runTransaction(InverterRequest& request, uint32_t timeoutMs, uint32_t tries,
                    const ReplyEcho& echo = ReplyEcho::none());

// Marks one request in flight for the reply matcher for as long as it lives:
// every exchange of its attempts awaits the same reply.  Does nothing when a
// request is already in flight or the bytes are not an inverter request.
class AwaitedRequest {
  public:
    AwaitedRequest(const ByteView& framed, const ReplyEcho& echo);
    AwaitedRequest(uint16_t code, uint32_t address, const ReplyEcho& echo);
    ~AwaitedRequest();
    AwaitedRequest(const AwaitedRequest&) = delete;
    AwaitedRequest& operator=(const AwaitedRequest&) = delete;

  private:
    void start(uint16_t code, uint32_t address, const ReplyEcho& echo);
    bool owner = false;
};

// Wraps bytes into transmit frames to the radio target and runs `cycles`
// send-and-wait cycles (0: only the transmit status).  Bytes that start with
// 0x10 are an inverter frame and need a reply with its code and kind 0x80.
// A timeoutMs of 0 means the timeout setting.
bool exchangeFrame(const ByteView& bytes, uint32_t timeoutMs, uint32_t cycles);
bool exchangeBuffer(ByteBuffer& buffer, uint32_t timeoutMs, uint32_t cycles);

// The header fields of a framed inverter request (10 01 ..., 0x10 doubled);
// false when the bytes end before the code.
struct FramedRequestHeader {
    uint32_t address = 0;
    uint8_t service = 0;
    uint32_t sequence = 0;
    uint16_t code = 0;
};
bool framedRequestHeader(const ByteView& framed, FramedRequestHeader& header);

// The process-wide frame counter behind the transmit frame identifiers (tests).
void resetFrameCounter();
