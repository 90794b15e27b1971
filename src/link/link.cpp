#include "link/link.h"

#include <climits>
#include <cstdio>

#include "core/interrupt.h"
#include "core/settings.h"
#include "core/trace_output.h"
#include "link/capture_layer.h"

Link* currentLink = nullptr;

Link::~Link() {
    // The capture layer outlives every link; it must not keep pointing at the
    // port that is about to go away.
    CaptureLayer& capture = captureLayer();
    if (capture.lower == layer) capture.lower = nullptr;
    delete layer;
}

// Only polls that brought nothing are counted, so a wait never ends while data
// keeps arriving; it returns as soon as a poll that delivered data left the
// reply signal set.
bool Link::wait(int ms) {
    int readTimeout;
    int polls;
    if (ms > 200) {
        readTimeout = 20;
        polls = ms / 20 - 2;
    } else if (ms > 5) {
        readTimeout = ms / 5;
        polls = 4;
    } else {
        readTimeout = ms < 0 ? 0 : ms;
        polls = 1;
    }
    port->setReadTimeout(readTimeout);
    while (polls > 0) {
        if (interrupted()) return false;
        int r = layer->poll();
        if (r != 0) {
            --polls;
        } else if (layer->replied) {
            return true;
        }
    }
    return layer->replied;
}

// Takes in what is still on its way (a late answer to the previous request) so
// that it cannot be mistaken for the answer to the next one, then clears the
// reply signal.
void Link::drain(int ms) {
    if (ms > 50) {
        port->setReadTimeout(50);
        for (int i = 0; i < 10; ++i) {
            if (layer->poll() == 0) break;
        }
        port->setReadTimeout(ms);
        layer->poll();
    } else if (ms == 0) {
        port->setReadTimeout(1);
        layer->poll();
    } else if (ms > 0) {
        port->setReadTimeout(ms);
        for (int i = 0; i < 3; ++i) {
            if (layer->poll() == 0) break;
        }
    }
    layer->reset();
}

static bool flushWith(int drainMs) {
    if (currentLink) currentLink->drain(drainMs);
    return captureLayer().reset();
}

bool linkFlush() {
    return flushWith(kSettleDrainMs);
}

bool linkFlushFor(int drainMs) {
    return flushWith(drainMs);
}

bool linkFlushNow() {
    return flushWith(0);
}

// Once the run is interrupted nothing more goes out: every exchange still
// attempted fails at once, and the command in progress ends.
bool linkSend(const ByteView& bytes) {
    if (!currentLink || interrupted()) return false;
    if ((traceBits & kTraceSent) && !bytes.empty()) traceBytes(bytes);
    currentLink->layer->write(bytes);
    return true;
}

bool linkWait(int ms) {
    if (!currentLink) return false;
    if (ms == 0)
        ms = timeout > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeout);
    bool replied = currentLink->wait(ms);
    const CaptureLayer& capture = captureLayer();
    if ((traceBits & kTraceReceived) && capture.length != 0) traceBytes(capture.view());
    return replied;
}

Clock& linkClock() {
    return currentLink ? *currentLink->clock : steadyClock();
}

void linkPause(int ms) {
    linkClock().pauseMs(ms);
}

bool linkSendAndWait(const ByteView& bytes, int ms) {
    if (!linkSend(bytes)) return false;
    return linkWait(ms);
}
