#include "protocol/transaction.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/interrupt.h"
#include "core/trace_output.h"
#include "link/api_frame_dispatcher.h"
#include "link/link.h"
#include "link/tx_frame.h"
#include "protocol/boot_query.h"
#include "protocol/packet_interfaces.h"
#include "protocol/streamed_request.h"

namespace {

constexpr uint8_t kTransmitRequest = 0x10;
constexpr int kLeadingFrameWaitMs = 70;
constexpr int kTransmitStatusWaitMs = 250;
constexpr int kRetryPauseMs = 100;

// Length of the radio API frame at pos: 7E | length (2, MSB first) | data | checksum.
uint32_t apiFrameLength(const ByteView& frames, uint32_t pos) {
    if (pos + 3 > frames.length) return frames.length - pos;
    uint32_t length = ((static_cast<uint32_t>(frames[pos + 1]) << 8) | frames[pos + 2]) + 4;
    return length > frames.length - pos ? frames.length - pos : length;
}

// Sends a frame and waits for its transmit status.  A status that reports a
// failed delivery ends the wait like any other, but the frame did not arrive,
// so it counts as a failure.
bool sendAwaitingTxStatus(RadioLink& link, const ByteView& frame, int ms) {
    ApiFrameDispatcher& dispatcher = link.dispatcher;
    dispatcher.awaitingTxStatus = true;
    uint32_t failuresBefore = dispatcher.deliveryFailures;
    if (!link.sendAndWait(frame, ms)) return false;
    return dispatcher.deliveryFailures == failuresBefore;
}

// A long message leaves as several API frames.  Every frame but the last must
// be confirmed by its transmit status within 70 ms before the next one goes.
// On success `last` is the final frame, which the caller sends itself.
bool sendLeadingFrames(RadioLink& link, const ByteView& frames, ByteView& last, int drainMs) {
    uint32_t pos = 0;
    for (;;) {
        uint32_t length = apiFrameLength(frames, pos);
        if (pos + length >= frames.length) {
            last = ByteView(frames.data + pos, length);
            return true;
        }
        if (!sendAwaitingTxStatus(link, ByteView(frames.data + pos, length), kLeadingFrameWaitMs)) {
            return false;
        }
        link.flush(drainMs);
        pos += length;
    }
}

}  // namespace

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

AwaitedRequest::AwaitedRequest(ReplyMatcher& matcher, const ByteView& framed, const ReplyEcho& echo)
    : matcher(matcher) {
    FramedRequestHeader header;
    if (framedRequestHeader(framed, header)) start(header.code, header.address, echo);
}

AwaitedRequest::AwaitedRequest(ReplyMatcher& matcher, uint16_t code, uint32_t address,
                               const ReplyEcho& echo)
    : matcher(matcher) {
    start(code, address, echo);
}

void AwaitedRequest::start(uint16_t code, uint32_t address, const ReplyEcho& echo) {
    if (matcher.active()) return;
    // The bootloader form and a broadcast name no turbine, so any sender may answer.
    matcher.begin(code, address == kBootloaderAddress ? 0 : address, echo);
    owner = true;
}

AwaitedRequest::~AwaitedRequest() {
    if (owner) matcher.end();
}

namespace {

// Waits for the answer to the frame just sent.  A reply that answers another
// request does not end the wait (the decoder drops it); when the time is up
// with only a reply whose sequence number means nothing known, the inverter is
// taken not to return sequence numbers, said once, and that reply is the answer.
// `signalled`: the wait for it ended with the reply signal.
bool awaitAnswer(Session& session, bool signalled) {
    PacketDecoder& decoder = session.decoder;
    if (signalled && decoder.answered()) return true;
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
ExchangeResult startResult(const Target& target, bool bootloaderEntered, const ByteView& bytes,
                           const FramedRequestHeader* header) {
    ExchangeResult result;
    result.radio = target.radio;
    result.interfaceSelected = target.interface;
    result.bootloaderEntered = bootloaderEntered;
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
void noteMissingAnswer(const RadioLink& link, ExchangeResult& result, uint32_t undeliveredBefore) {
    const ApiFrameDispatcher& dispatcher = link.dispatcher;
    if (link.adapterGone()) {
        result.status = ExchangeStatus::AdapterGone;
        result.goneAdapter = link.goneAdapterPath();
    } else if (!link.connected()) {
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
           result.status == ExchangeStatus::AdapterGone ||
           result.status == ExchangeStatus::Interrupted ||
           result.status == ExchangeStatus::TurbineNotFound;
}

}  // namespace

ExchangeResult exchangeFrame(Session& session, const Target& target, const ByteView& bytes,
                             uint32_t timeoutMs, uint32_t cycles, int drainMs) {
    RadioLink& link = session.link;
    if (timeoutMs == 0) timeoutMs = target.policy.timeoutMs;

    bool inverterFrame = !bytes.empty() && bytes[0] == kFrameEscape;
    FramedRequestHeader header;
    bool headerKnown = inverterFrame && framedRequestHeader(bytes, header);
    ExchangeResult result =
        startResult(target, session.bootloaderEntered, bytes, headerKnown ? &header : nullptr);
    if (bytes.empty()) return result;
    // Once the adapter is gone nothing is tried: the request fails at once.
    if (link.adapterGone()) {
        result.status = ExchangeStatus::AdapterGone;
        result.goneAdapter = link.goneAdapterPath();
        return result;
    }
    // An inverter request for a named turbine that was not found would reach
    // whichever inverter sits behind the target's module: nothing goes out.
    if (inverterFrame && !target.refusal.empty()) {
        result.refusal = target.refusal;
        result.status = ExchangeStatus::TurbineNotFound;
        return result;
    }
    session.selectInterface(target.interface);

    TxFrame frames;
    frames.buildTransmitFrames(kTransmitRequest, link.nextFrameId(), target.radio, bytes);
    // A request of several frames under a window streams them (its frames
    // are traced as they leave, under the identifiers they leave with).
    const uint32_t window = requestWindow(session, target.policy.frameWindow);
    const bool streamed =
        cycles > 0 && headerKnown && window > 1 && radioFrameCount(frames.view()) > 1;
    if ((link.traceBits & kTraceFrames) && frames.length && !streamed) link.trace(frames.view());

    ApiFrameDispatcher& dispatcher = link.dispatcher;
    ByteView last;
    if (cycles == 0) {
        // No reply wanted: the module's transmit status is the answer.
        ++result.attempts;
        const uint32_t undeliveredBefore = dispatcher.deliveryFailures;
        link.flush(drainMs);
        if (sendLeadingFrames(link, frames.view(), last, drainMs) &&
            sendAwaitingTxStatus(link, last, kTransmitStatusWaitMs)) {
            result.status = ExchangeStatus::Answered;
        } else {
            noteMissingAnswer(link, result, undeliveredBefore);
        }
        return result;
    }

    PacketDecoder& decoder = session.decoder;
    // A request sent on its own is one request; inside runTransaction the
    // request was already started and this is one of its attempts.
    AwaitedRequest request(decoder.matcher, headerKnown ? bytes : ByteView(), ReplyEcho::none());
    if (headerKnown && decoder.matcher.active()) decoder.matcher.addAttempt(header.sequence);
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        ++result.attempts;
        const uint32_t undeliveredBefore = dispatcher.deliveryFailures;
        link.flush(drainMs);  // also resets the inverter interfaces for the new reply
        if (streamed) {
            if (!awaitAnswer(session,
                             sendStreamedRequest(session, frames.view(), window, timeoutMs))) {
                noteMissingAnswer(link, result, undeliveredBefore);
                if (gaveUp(result)) return result;
                link.pause(kRetryPauseMs);
                continue;
            }
        } else if (!sendLeadingFrames(link, frames.view(), last, drainMs)) {
            noteMissingAnswer(link, result, undeliveredBefore);
            return result;
        } else if (!inverterFrame) {
            if (link.sendAndWait(last, static_cast<int>(timeoutMs))) {
                result.status = ExchangeStatus::Answered;
                result.text = session.textDecoder.reply();
                return result;
            }
            noteMissingAnswer(link, result, undeliveredBefore);
            if (gaveUp(result)) return result;
            link.pause(kRetryPauseMs);
            continue;
        } else if (!awaitAnswer(session, link.sendAndWait(last, static_cast<int>(timeoutMs)))) {
            noteMissingAnswer(link, result, undeliveredBefore);
            if (gaveUp(result)) return result;
            link.pause(kRetryPauseMs);
            continue;
        }
        if ((link.traceBits & kTraceReply) && decoder.packet.length)
            link.trace(decoder.packet.view());
        if (headerKnown) {
            result.status = ExchangeStatus::Answered;
            result.reply = decoder.reply();
            return result;
        }
    }
    return result;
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
void settleOwedReplies(Session& session) {
    PacketDecoder& decoder = session.decoder;
    RadioLink& link = session.link;
    ReplyMatcher& matcher = decoder.matcher;
    if (matcher.sequenceEcho() != SequenceEcho::NotEchoed || matcher.owedReplies == 0) return;
    if (link.verbosity)
        std::fprintf(stderr, "turbinectl: awaiting %u late replies before the next request\n",
                     static_cast<unsigned>(matcher.owedReplies));
    while (matcher.owedReplies > 0 && link.connected() && !interrupted()) {
        const uint32_t before = decoder.packetsReceived();
        link.flushNow();  // clears the reply signal
        link.wait(kOwedReplyQuietMs);
        const uint32_t arrived = decoder.packetsReceived() - before;
        if (arrived == 0) break;
        matcher.owedReplies -= arrived < matcher.owedReplies ? arrived : matcher.owedReplies;
    }
    matcher.owedReplies = 0;
    link.flushNow();
}

ExchangeResult runAttempts(Session& session, const Target& target, InverterRequest& request,
                           const ReplyEcho& echo, AnswerCheck accepted,
                           const AttemptBuilder& rebuild) {
    const RetryPolicy& policy = target.policy;
    const SecurityState& security = session.security;
    if (rebuild && policy.attempts > 0) rebuild(request, session.sequence);
    if (session.link.traceBits & kTraceRequest) {
        ByteView wire = request.wireForm(security);
        if (wire.length) session.link.trace(wire);
    }
    FramedRequestHeader header;
    const bool headerKnown = framedRequestHeader(request.wireForm(security), header);
    ExchangeResult result =
        startResult(target, session.bootloaderEntered, request.wireForm(security),
                    headerKnown ? &header : nullptr);
    uint32_t attempts = 0;
    uint32_t undelivered = 0;
    AwaitedRequest awaited(session.decoder.matcher,
                           policy.transmitOnly ? ByteView() : request.wireForm(security), echo);
    for (uint32_t attempt = 0; attempt < policy.attempts; ++attempt) {
        if (rebuild && attempt > 0) rebuild(request, session.sequence);
        result = exchangeFrame(session, target, request.wireForm(security), policy.timeoutMs,
                               policy.transmitOnly ? 0 : 1, policy.drainMs);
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
        if (!policy.transmitOnly && !rebuild) request.advanceSequence(session.sequence);
    }
    return result;
}

}  // namespace

ExchangeResult runTransaction(Session& session, const Target& target, InverterRequest& request,
                              const ReplyEcho& echo, AnswerCheck accepted,
                              const AttemptBuilder& rebuild) {
    if (target.policy.transmitOnly)
        return runAttempts(session, target, request, echo, accepted, rebuild);
    settleOwedReplies(session);
    PacketDecoder& decoder = session.decoder;
    const uint32_t packetsBefore = decoder.packetsReceived();
    ExchangeResult result = runAttempts(session, target, request, echo, accepted, rebuild);
    decoder.matcher.noteOwed(result.attempts, decoder.packetsReceived() - packetsBefore);
    return result;
}
