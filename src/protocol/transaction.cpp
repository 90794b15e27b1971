#include "protocol/transaction.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/settings.h"
#include "core/trace_output.h"
#include "link/api_frame_dispatcher.h"
#include "link/link.h"
#include "link/tx_frame.h"
#include "protocol/packet_interfaces.h"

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
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
bool sendLeadingFrames(const ByteView& frames, ByteView& last) {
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
        linkFlush();
        pos += length;
    }
}

}  // namespace

void resetFrameCounter() {
    frameCounter = kFirstFrameCounter;
}

bool framedRequestCode(const ByteView& framed, uint16_t& code) {
    // Unframe just far enough to reach packet bytes 5 and 6.
    uint8_t packet[7];
    uint32_t count = 0;
    for (uint32_t i = 2; i < framed.length && count < sizeof packet; ++i) {
        packet[count++] = framed[i];
        if (framed[i] == kFrameEscape) ++i;  // the doubled 0x10
    }
    if (count < sizeof packet) return false;
    code = static_cast<uint16_t>(packet[5] | (packet[6] << 8));
    return true;
}

bool exchangeFrame(const ByteView& bytes, uint32_t timeoutMs, uint32_t cycles) {
    sequenceNumber &= 0x3F;
    if (timeoutMs == 0) timeoutMs = timeout;
    if (bytes.empty()) return false;

    bool inverterFrame = bytes[0] == kFrameEscape;
    uint16_t expectedCode = 0;
    bool codeKnown = inverterFrame && framedRequestCode(bytes, expectedCode);

    TxFrame& frames = targetFrame();
    frames.buildTransmitFrames(kTransmitRequest, nextFrameId(), bytes);
    if ((traceBits & kTraceFrames) && frames.length) traceBytes(frames.view());

    ByteView last;
    if (cycles == 0) {
        linkFlush();
        if (!sendLeadingFrames(frames.view(), last)) return false;
        // No reply wanted: the module's transmit status is the answer.
        return sendAwaitingTxStatus(last, kTransmitStatusWaitMs);
    }

    PacketDecoder& decoder = packetDecoder();
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        linkFlush();  // also resets the inverter interfaces for the new reply
        if (!sendLeadingFrames(frames.view(), last)) return false;
        if (!linkSendAndWait(last, static_cast<int>(timeoutMs))) {
            pause(kRetryPauseMs);
            continue;
        }
        if ((traceBits & kTraceReply) && decoder.packet.length) traceBytes(decoder.packet.view());
        if (!inverterFrame) return true;
        // Sequence number and address are not compared: a late reply to an
        // earlier attempt of the same request is as good as any.
        if (codeKnown && decoder.kind() == kKindReply && decoder.code() == expectedCode) {
            return true;
        }
    }
    return false;
}

bool exchangeBuffer(ByteBuffer& buffer, uint32_t timeoutMs, uint32_t cycles) {
    if ((traceBits & kTraceRequest) && buffer.length) traceBytes(buffer.view());
    return exchangeFrame(buffer.view(), timeoutMs, cycles);
}

bool runTransaction(InverterRequest& request, uint32_t timeoutMs, uint32_t tries) {
    if (traceBits & kTraceRequest) {
        ByteView wire = request.wireForm();
        if (wire.length) traceBytes(wire);
    }
    if (tries == 0) return exchangeFrame(request.wireForm(), timeoutMs, 0);
    for (uint32_t attempt = 0; attempt < tries; ++attempt) {
        if (exchangeFrame(request.wireForm(), timeoutMs, 1)) return true;
        request.advanceSequence();
    }
    return false;
}
