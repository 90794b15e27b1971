#include "protocol/streamed_request.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/byte_buffer.h"
#include "core/interrupt.h"
#include "link/radio_link.h"
#include "link/transmit_window.h"

namespace {

// How long a frame's transmit status may take before the frame counts as
// unknown: the status of a frame that waits behind others in the module
// comes only after theirs.
constexpr int64_t kStreamedStatusWaitUs = 250 * 1000;
// Go-backs within one attempt before it is given up (each halves the window,
// so the last runs one frame at a time).
constexpr uint32_t kMostGoBacks = 4;

// Where the radio API frame at pos ends: 7E | length (2, MSB first) | data | checksum.
uint32_t radioFrameEnd(const ByteView& frames, uint32_t pos) {
    if (pos + 3 > frames.length) return frames.length;
    const uint32_t length = ((static_cast<uint32_t>(frames[pos + 1]) << 8) | frames[pos + 2]) + 4;
    return length > frames.length - pos ? frames.length : pos + length;
}

enum class FrameFate : uint8_t { Unsent, InFlight, Delivered, Failed, Unknown };

struct StreamedFrame {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t id = 0;
    int64_t sentUs = 0;
    // Frames of the request in flight when this one went out.
    uint32_t aheadOfIt = 0;
    FrameFate fate = FrameFate::Unsent;
};

// A transmit request: 7E | len (2) | 10 | frame id | ... | checksum.  The
// checksum is 0xFF less the sum from the API identifier on, so a new
// identifier moves it by the difference the other way.
void setFrameId(uint8_t* frame, uint32_t length, uint8_t id) {
    if (length < 6) return;
    const uint8_t old = frame[4];
    frame[4] = id;
    frame[length - 1] = static_cast<uint8_t>(frame[length - 1] + old - id);
}

class StreamedSend {
  public:
    StreamedSend(Session& session, const ByteView& frames, uint32_t window, uint32_t timeoutMs)
        : link(session.link),
          session(session),
          tracked(link.window),
          limit(window),
          answerWaitUs(static_cast<int64_t>(timeoutMs) * 1000) {
        wire.appendBytes(frames);
        for (uint32_t pos = 0; pos < frames.length;) {
            const uint32_t end = radioFrameEnd(frames, pos);
            StreamedFrame f;
            f.offset = pos;
            f.length = end - pos;
            all.push_back(f);
            pos = end;
        }
        if (tracked.moduleHolds != 0) limit = std::min(limit, tracked.moduleHolds);
    }

    bool run() {
        tracked.verbosity = link.verbosity;
        tracked.open();
        const bool answered = exchange();
        tracked.close();
        return answered;
    }

  private:
    bool exchange() {
        Clock& clock = link.clock();
        for (;;) {
            if (session.decoder.answered()) return true;
            if (interrupted() || !link.connected()) return false;
            const int64_t now = clock.nowUs();
            const uint32_t flying = takeStatuses(now);
            if (failedAt >= 0) {
                // Go back only when every frame sent after the failed one has
                // settled: its fate decides where the resend begins.
                if (flying == 0 && !goBack()) return false;
                if (flying != 0) awaitSomething(now);
                continue;
            }
            if (!sendWhatTheWindowAllows(clock, flying)) return false;
            if (next == all.size() && countFlying() == 0 && now - lastSentUs >= answerWaitUs)
                return false;
            awaitSomething(clock.nowUs());
        }
    }

    // Moves what the window learnt into the frames; the number still in flight.
    uint32_t takeStatuses(int64_t now) {
        uint32_t flying = 0;
        for (uint32_t i = 0; i < next; ++i) {
            StreamedFrame& f = all[i];
            if (f.fate != FrameFate::InFlight) continue;
            const TransmitWindow::FrameState state = tracked.state(f.id);
            if (state == TransmitWindow::FrameState::Delivered) {
                f.fate = FrameFate::Delivered;
            } else if (state == TransmitWindow::FrameState::Failed) {
                f.fate = FrameFate::Failed;
                if (failedAt < 0 || static_cast<int>(i) < failedAt) {
                    failedAt = static_cast<int>(i);
                    failedStatus = tracked.deliveryStatus(f.id);
                    // What the module held when it refused this one.
                    heldAtFailure = f.aheadOfIt;
                }
            } else if (now - f.sentUs >= kStreamedStatusWaitUs) {
                tracked.retire(f.id);
                f.fate = FrameFate::Unknown;
            } else {
                ++flying;
            }
        }
        return flying;
    }

    uint32_t countFlying() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < next; ++i) n += all[i].fate == FrameFate::InFlight ? 1 : 0;
        return n;
    }

    bool sendWhatTheWindowAllows(Clock& clock, uint32_t flying) {
        while (next < all.size() && flying < limit) {
            StreamedFrame& f = all[next];
            f.id = tracked.sendFrame();
            setFrameId(wire.data + f.offset, f.length, f.id);
            const ByteView frame(wire.data + f.offset, f.length);
            if ((link.traceBits & kTraceFrames) != 0) link.trace(frame);
            if (!link.send(frame)) return false;
            f.sentUs = clock.nowUs();
            f.fate = FrameFate::InFlight;
            f.aheadOfIt = flying;
            lastSentUs = f.sentUs;
            ++flying;
            ++next;
        }
        return true;
    }

    // Decides where the resend starts and rewinds to it.
    bool goBack() {
        const uint32_t failed = static_cast<uint32_t>(failedAt);
        failedAt = -1;
        if (++goBacks > kMostGoBacks) return false;
        uint32_t resume = failed;
        for (uint32_t j = 0; j < failed; ++j)
            if (all[j].fate != FrameFate::Delivered) resume = 0;
        for (uint32_t j = failed + 1; j < next; ++j)
            if (all[j].fate == FrameFate::Delivered || all[j].fate == FrameFate::Unknown)
                resume = 0;
        const uint32_t before = limit;
        if (failedStatus == kModuleBuffersFull && heldAtFailure > 0) {
            tracked.moduleHolds = heldAtFailure;
            limit = std::min(limit, heldAtFailure);
        } else {
            limit = std::max<uint32_t>(1, limit / 2);
        }
        if (link.verbosity)
            std::fprintf(stderr,
                         "turbinectl: radio frame %u of %u was not delivered (status 0x%02x): "
                         "sending again from frame %u, %u in flight at most (was %u)\n",
                         static_cast<unsigned>(failed + 1), static_cast<unsigned>(all.size()),
                         static_cast<unsigned>(failedStatus), static_cast<unsigned>(resume + 1),
                         static_cast<unsigned>(limit), static_cast<unsigned>(before));
        for (uint32_t j = resume; j < all.size(); ++j) {
            if (all[j].fate == FrameFate::InFlight) tracked.retire(all[j].id);
            all[j].fate = FrameFate::Unsent;
        }
        next = resume;
        return true;
    }

    // Waits for a status, the answer or the earliest deadline.
    void awaitSomething(int64_t now) {
        int64_t until = INT64_MAX;
        for (uint32_t i = 0; i < next; ++i)
            if (all[i].fate == FrameFate::InFlight)
                until = std::min(until, all[i].sentUs + kStreamedStatusWaitUs);
        if (next == all.size() && failedAt < 0) until = std::min(until, lastSentUs + answerWaitUs);
        if (until == INT64_MAX) until = now + kStreamedStatusWaitUs;
        const int64_t ms = std::max<int64_t>(1, (until - now + 999) / 1000);
        link.wait(static_cast<int>(std::min<int64_t>(ms, 1000000)));
        link.clearReplySignal();
    }

    RadioLink& link;
    Session& session;
    TransmitWindow& tracked;
    ByteBuffer wire;
    std::vector<StreamedFrame> all;
    uint32_t limit;
    int64_t answerWaitUs;
    uint32_t next = 0;
    int64_t lastSentUs = 0;
    int failedAt = -1;
    uint8_t failedStatus = 0;
    uint32_t heldAtFailure = 0;
    uint32_t goBacks = 0;
};

}  // namespace

uint32_t radioFrameCount(const ByteView& frames) {
    uint32_t count = 0;
    for (uint32_t pos = 0; pos < frames.length; pos = radioFrameEnd(frames, pos)) ++count;
    return count;
}

uint32_t requestWindow(const Session& session, uint32_t policyWindow) {
    const uint32_t window =
        policyWindow == kRunWindow ? session.link.window.runWindow : policyWindow;
    return std::clamp<uint32_t>(window, 1, TransmitWindow::kLargestWindow);
}

bool sendStreamedRequest(Session& session, const ByteView& frames, uint32_t window,
                         uint32_t timeoutMs) {
    return StreamedSend(session, frames, window, timeoutMs).run();
}
