#include "link/capture_layer.h"

void CaptureLayer::receive(const ByteView& data) {
    appendBytes(data);
    passUp(data);
}

bool CaptureLayer::reset() {
    clear();
    return LayerBase::reset();
}

void CaptureLayer::control(int signal) {
    if (lower) lower->control(signal);
}
