#include "link/transmit_window.h"

#include <cstdio>

void TransmitWindow::open() {
    open_ = true;
}

void TransmitWindow::close() {
    for (uint32_t id = 0; id < states.size(); ++id) retire(static_cast<uint8_t>(id));
    open_ = false;
}

// Round robin over the window's range, passing over the identifiers whose
// status may still come: those in flight, and those retired less than one
// round of the range ago (a status that has not come by then never will).
uint8_t TransmitWindow::sendFrame() {
    constexpr uint32_t kRange = kLastId - kFirstId + 1;
    for (uint32_t tries = 0; tries < kRange; ++tries) {
        const uint8_t id = nextId;
        nextId = nextId == kLastId ? kFirstId : static_cast<uint8_t>(nextId + 1);
        if (states[id] == FrameState::InFlight) continue;
        if (states[id] == FrameState::Retired && framesSent - retiredAt[id] < kRange) continue;
        states[id] = FrameState::InFlight;
        delivery[id] = 0;
        ++framesSent;
        return id;
    }
    // More identifiers owed than the range holds cannot happen with a window
    // of at most kLargestWindow; take the next one all the same.
    const uint8_t id = nextId;
    nextId = nextId == kLastId ? kFirstId : static_cast<uint8_t>(nextId + 1);
    states[id] = FrameState::InFlight;
    ++framesSent;
    return id;
}

void TransmitWindow::retire(uint8_t frameId) {
    if (states[frameId] != FrameState::InFlight) return;
    states[frameId] = FrameState::Retired;
    retiredAt[frameId] = framesSent;
}

bool TransmitWindow::onTransmitStatus(uint8_t frameId, uint8_t deliveryStatus) {
    FrameState& s = states[frameId];
    if (s == FrameState::InFlight) {
        s = deliveryStatus == 0 ? FrameState::Delivered : FrameState::Failed;
        delivery[frameId] = deliveryStatus;
        return true;
    }
    if (s == FrameState::Retired) {
        // Owed and late: it settles nothing any more, and is no stranger.
        s = FrameState::Free;
        return false;
    }
    // Outside a streamed request the statuses of identifiers the window
    // never sent belong to the frames sent one by one, which are not the
    // window's to judge; a second status for a frame it settled is its own.
    if (!open_ && s == FrameState::Free) return false;
    ++strayStatuses;
    if (verbosity)
        std::fprintf(stderr,
                     "turbinectl: ignored a transmit status for frame id 0x%02x (delivery 0x%02x): "
                     "no frame with that id is in flight\n",
                     static_cast<unsigned>(frameId), static_cast<unsigned>(deliveryStatus));
    return false;
}
