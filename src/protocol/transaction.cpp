#include "protocol/transaction.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/interrupt.h"
#include "core/settings.h"
#include "core/trace_output.h"
#include "link/api_frame_dispatcher.h"
#include "link/link.h"
#include "link/tx_frame.h"
#include "protocol/boot_query.h"
#include "protocol/packet_interfaces.h"
#include "protocol/turbine_modules.h"

namespace {

constexpr uint8_t kTransmitRequest = 0x10;
constexpr int kLeadingFrameWaitMs = 70;
constexpr int kTransmitStatusWaitMs = 250;
constexpr int kRetryPauseMs = 100;
constexpr uint32_t kFirstFrameCounter = 4;

// Transmit frame identifiers ((counter + 4) * 4) & 0xFF for a counter that
// runs 4..31, 0..31, ...: multiples of 4 from 16 to 140, never 0 (which would
// suppress the transmit status) and clear of the small identifiers the AT
// commands use.
uint32_t frameCounter = kFirstFrameCounter;

uint8_t nextFrameId() {
    uint8_t id = static_cast<uint8_t>(((frameCounter + 4) * 4) & 0xFF);
    frameCounter = (frameCounter + 1) & 0x1F;
    return id;
}

void pause(int ms) {
    linkPause(ms);
}

// Length of the radio API frame at pos: 7E | length (2, MSB first) | data | checksum.
uint32_t apiFrameLength(const ByteView& frames, uint32_t pos) {
    if (pos + 3 > frames.length) return frames.length - pos;
    uint32_t length = ((static_cast<uint32_t>(frames[pos + 1]) << 8) | frames[pos + 2]) + 4;
    return length > frames.length - pos ? frames.length - pos : length;
}

// Sends a frame and waits for its transmit status.  A status that reports a
// failed delivery ends the wait like any other, but the frame did not arrive,
// so it counts as a failure.
bool sendAwaitingTxStatus(const ByteView& frame, int ms) {
    ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    dispatcher.awaitingTxStatus = true;
    uint32_t failuresBefore = dispatcher.deliveryFailures;
    if (!linkSendAndWait(frame, ms)) return false;
    return dispatcher.deliveryFailures == failuresBefore;
}

// A long message leaves as several API frames.  Every frame but the last must
// be confirmed by its transmit status within 70 ms before the next one goes.
// On success `last` is the final frame, which the caller sends itself.
bool sendLeadingFrames(const ByteView& frames, ByteView& last, int drainMs) {
    uint32_t pos = 0;
    for (;;) {
        uint32_t length = apiFrameLength(frames, pos);
        if (pos + length >= frames.length) {
            last = ByteView(frames.data + pos, length);
            return true;
        }
        if (!sendAwaitingTxStatus(ByteView(frames.data + pos, length), kLeadingFrameWaitMs)) {
            return false;
        }
        linkFlushFor(drainMs);
        pos += length;
    }
}

}  // namespace

void resetFrameCounter() {
    frameCounter = kFirstFrameCounter;
}

bool framedRequestHeader(const ByteView& framed, FramedRequestHeader& header) {
    // Unframe just far enough to reach packet bytes 0 to 6.
    uint8_t packet[7];
    uint32_t count = 0;
    for (uint32_t i = 2; i < framed.length && count < sizeof packet; ++i) {
        packet[count++] = framed[i];
        if (framed[i] == kFrameEscape) ++i;  // the doubled 0x10
    }
    if (count < sizeof packet) return false;
    header.address = packet[0] | (packet[1] << 8) | (static_cast<uint32_t>(packet[2]) << 16);
    header.service = packet[3];
    header.sequence = packet[4] & 0x3Fu;
    header.code = static_cast<uint16_t>(packet[5] | (packet[6] << 8));
    return true;
}

AwaitedRequest::AwaitedRequest(const ByteView& framed, const ReplyEcho& echo) {
    FramedRequestHeader header;
    if (framedRequestHeader(framed, header)) start(header.code, header.address, echo);
}

AwaitedRequest::AwaitedRequest(uint16_t code, uint32_t address, const ReplyEcho& echo) {
    start(code, address, echo);
}

void AwaitedRequest::start(uint16_t code, uint32_t address, const ReplyEcho& echo) {
    ReplyMatcher& matcher = packetDecoder().matcher;
    if (matcher.active()) return;
    // The bootloader form and a broadcast name no turbine, so any sender may answer.
    matcher.begin(code, address == kBootloaderAddress ? 0 : address, echo);
    owner = true;
}

AwaitedRequest::~AwaitedRequest() {
    if (owner) packetDecoder().matcher.end();
}

namespace {

// Waits for the answer to the frame just sent.  A reply that answers another
// request does not end the wait (the decoder drops it); when the time is up
// with only a reply whose sequence number means nothing known, the inverter is
// taken not to return sequence numbers, said once, and that reply is the answer.
bool awaitAnswer(const ByteView& last, uint32_t timeoutMs) {
    PacketDecoder& decoder = packetDecoder();
    if (linkSendAndWait(last, static_cast<int>(timeoutMs)) && decoder.answered()) return true;
    if (!decoder.matcher.active() || !decoder.hasCandidate() ||
        decoder.matcher.sequenceEcho() != SequenceEcho::Unknown) {
        return false;
    }
    decoder.adoptCandidate();
    std::fprintf(stderr,
                 "turbinectl: turbine %u does not return the request's sequence number in its "
                 "replies; matching them by request code only\n",
                 static_cast<unsigned>(decoder.address()));
    return true;
}

}  // namespace

namespace {

// What the result of a frame says before anything is sent.
ExchangeResult startResult(const ByteView& bytes, const FramedRequestHeader* header) {
    ExchangeResult result;
    result.radio = targetFrame().destination;
    result.interfaceSelected = selectedInterface();
    if (header) {
        result.inverterRequest = true;
        result.code = header->code;
        result.turbine = header->address;
        result.interfaceNeeded = 's';
    } else {
        // Plain bytes (the anemometer, text messages) are answered in text.
        result.interfaceNeeded = bytes.empty() || bytes[0] != kFrameEscape ? 'a' : 's';
    }
    return result;
}

// Counts one attempt that brought no answer and says why.
void noteMissingAnswer(ExchangeResult& result, uint32_t undeliveredBefore) {
    const ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    if (!currentLink) {
        result.status = ExchangeStatus::NotConnected;
    } else if (interrupted()) {
        result.status = ExchangeStatus::Interrupted;
    } else {
        if (dispatcher.deliveryFailures != undeliveredBefore) {
            ++result.undelivered;
            result.deliveryStatus = static_cast<uint8_t>(dispatcher.lastDeliveryStatus);
        }
        result.status = result.undelivered == result.attempts && result.undelivered != 0
                            ? ExchangeStatus::DeliveryFailed
                            : ExchangeStatus::NoAnswer;
    }
}

bool gaveUp(const ExchangeResult& result) {
    return result.status == ExchangeStatus::NotConnected ||
           result.status == ExchangeStatus::Interrupted ||
           result.status == ExchangeStatus::TurbineNotFound;
}

}  // namespace

ExchangeResult exchangeFrame(const ByteView& bytes, uint32_t timeoutMs, uint32_t cycles,
                             int drainMs) {
    sequenceNumber &= 0x3F;
    if (timeoutMs == 0) timeoutMs = timeout;

    bool inverterFrame = !bytes.empty() && bytes[0] == kFrameEscape;
    FramedRequestHeader header;
    bool headerKnown = inverterFrame && framedRequestHeader(bytes, header);
    ExchangeResult result = startResult(bytes, headerKnown ? &header : nullptr);
    if (bytes.empty()) return result;
    // An inverter request for a named turbine that was not found would reach
    // whichever inverter sits behind the radio target: nothing goes out.
    if (inverterFrame) {
        result.refusal = targetTurbineRefusal();
        if (!result.refusal.empty()) {
            result.status = ExchangeStatus::TurbineNotFound;
            return result;
        }
    }

    TxFrame& frames = targetFrame();
    frames.buildTransmitFrames(kTransmitRequest, nextFrameId(), bytes);
    if ((traceBits & kTraceFrames) && frames.length) traceBytes(frames.view());

    ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    ByteView last;
    if (cycles == 0) {
        // No reply wanted: the module's transmit status is the answer.
        ++result.attempts;
        const uint32_t undeliveredBefore = dispatcher.deliveryFailures;
        linkFlushFor(drainMs);
        if (sendLeadingFrames(frames.view(), last, drainMs) &&
            sendAwaitingTxStatus(last, kTransmitStatusWaitMs)) {
            result.status = ExchangeStatus::Answered;
        } else {
            noteMissingAnswer(result, undeliveredBefore);
        }
        return result;
    }

    PacketDecoder& decoder = packetDecoder();
    // A request sent on its own is one request; inside runTransaction the
    // request was already started and this is one of its attempts.
    AwaitedRequest request(headerKnown ? bytes : ByteView(), ReplyEcho::none());
    if (headerKnown && decoder.matcher.active()) decoder.matcher.addAttempt(header.sequence);
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        ++result.attempts;
        const uint32_t undeliveredBefore = dispatcher.deliveryFailures;
        linkFlushFor(drainMs);  // also resets the inverter interfaces for the new reply
        if (!sendLeadingFrames(frames.view(), last, drainMs)) {
            noteMissingAnswer(result, undeliveredBefore);
            return result;
        }
        if (!inverterFrame) {
            if (linkSendAndWait(last, static_cast<int>(timeoutMs))) {
                result.status = ExchangeStatus::Answered;
                result.text = textReplyDecoder().reply();
                return result;
            }
            noteMissingAnswer(result, undeliveredBefore);
            if (gaveUp(result)) return result;
            pause(kRetryPauseMs);
            continue;
        }
        if (!awaitAnswer(last, timeoutMs)) {
            noteMissingAnswer(result, undeliveredBefore);
            if (gaveUp(result)) return result;
            pause(kRetryPauseMs);
            continue;
        }
        if ((traceBits & kTraceReply) && decoder.packet.length) traceBytes(decoder.packet.view());
        if (headerKnown) {
            result.status = ExchangeStatus::Answered;
            result.reply = decoder.reply();
            return result;
        }
    }
    return result;
}

ExchangeResult exchangeBuffer(ByteBuffer& buffer, uint32_t timeoutMs, uint32_t cycles) {
    if ((traceBits & kTraceRequest) && buffer.length) traceBytes(buffer.view());
    return exchangeFrame(buffer.view(), timeoutMs, cycles);
}

namespace {

// How long the line must stay quiet before the replies still owed are taken
// as lost: twice the longest answer time-out of a request (a table read).
constexpr int kOwedReplyQuietMs = 6400;

// Takes in the replies earlier requests still owe before a request that only
// its code can tie to its answer goes out: a late answer to an earlier
// request of the same code would otherwise pass for this one's.  Ends when
// every owed reply has come or the line stayed quiet for kOwedReplyQuietMs;
// what has not come by then is taken as lost.
void settleOwedReplies() {
    PacketDecoder& decoder = packetDecoder();
    ReplyMatcher& matcher = decoder.matcher;
    if (matcher.sequenceEcho() != SequenceEcho::NotEchoed || matcher.owedReplies == 0) return;
    if (verbosity)
        std::fprintf(stderr, "turbinectl: awaiting %u late replies before the next request\n",
                     static_cast<unsigned>(matcher.owedReplies));
    while (matcher.owedReplies > 0 && currentLink && !interrupted()) {
        const uint32_t before = decoder.packetsReceived();
        linkFlushNow();  // clears the reply signal
        linkWait(kOwedReplyQuietMs);
        const uint32_t arrived = decoder.packetsReceived() - before;
        if (arrived == 0) break;
        matcher.owedReplies -= arrived < matcher.owedReplies ? arrived : matcher.owedReplies;
    }
    matcher.owedReplies = 0;
    linkFlushNow();
}

ExchangeResult runAttempts(InverterRequest& request, const RetryPolicy& policy,
                           const ReplyEcho& echo, AnswerCheck accepted) {
    if (traceBits & kTraceRequest) {
        ByteView wire = request.wireForm();
        if (wire.length) traceBytes(wire);
    }
    FramedRequestHeader header;
    const bool headerKnown = framedRequestHeader(request.wireForm(), header);
    ExchangeResult result = startResult(request.wireForm(), headerKnown ? &header : nullptr);
    uint32_t attempts = 0;
    uint32_t undelivered = 0;
    AwaitedRequest awaited(policy.transmitOnly ? ByteView() : request.wireForm(), echo);
    for (uint32_t attempt = 0; attempt < policy.attempts; ++attempt) {
        result = exchangeFrame(request.wireForm(), policy.timeoutMs, policy.transmitOnly ? 0 : 1,
                               policy.drainMs);
        attempts += result.attempts;
        undelivered += result.undelivered;
        result.attempts = attempts;
        result.undelivered = undelivered;
        if (result.answered()) {
            if (!accepted || accepted(result.reply)) return result;
            result = unconfirmed(result);
            continue;
        }
        if (gaveUp(result)) return result;
        result.status =
            undelivered == attempts ? ExchangeStatus::DeliveryFailed : ExchangeStatus::NoAnswer;
        if (!policy.transmitOnly) request.advanceSequence();
    }
    return result;
}

}  // namespace

ExchangeResult runTransaction(InverterRequest& request, const RetryPolicy& policy,
                              const ReplyEcho& echo, AnswerCheck accepted) {
    if (policy.transmitOnly) return runAttempts(request, policy, echo, accepted);
    settleOwedReplies();
    PacketDecoder& decoder = packetDecoder();
    const uint32_t packetsBefore = decoder.packetsReceived();
    ExchangeResult result = runAttempts(request, policy, echo, accepted);
    decoder.matcher.noteOwed(result.attempts, decoder.packetsReceived() - packetsBefore);
    return result;
}
