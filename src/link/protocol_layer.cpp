#include "link/protocol_layer.h"

bool LayerBase::reset() {
    return upper ? upper->reset() : true;
}

// A new upper layer is installed only here, between two hand-overs, so a layer
// never changes in the middle of a receive; it always starts clean.
void LayerBase::switchUpper() {
    if (pendingUpper == upper) return;
    if (upper && upper->isDisposable()) delete upper;
    upper = pendingUpper;
    if (upper) {
        upper->setLower(this);
        upper->reset();
    }
}

void LayerBase::passUp(const ByteView& data) {
    switchUpper();
    if (upper) upper->receive(data);
    switchUpper();
}
