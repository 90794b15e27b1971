#include "protocol/packet_interfaces.h"

namespace {

// Position of the 0x03 of the first 10 03 end pair, or -1.  A doubled 10 10
// is one data byte, so the 0x10 after it cannot start a pair.
int64_t findFrameEnd(const ByteView& bytes) {
    bool escape = false;
    for (uint32_t i = 0; i < bytes.length; ++i) {
        if (!escape) {
            escape = bytes[i] == kFrameEscape;
        } else {
            escape = false;
            if (bytes[i] == kFrameEnd) return i;
        }
    }
    return -1;
}

}  // namespace

// Radio packets cut inverter frames anywhere, so the data is collected until
// an end pair shows up.  The scan starts at the first byte every time: an end
// pair split across two radio packets is found once its second half arrives.
void FramedPacketInterface::receive(const ByteView& data) {
    buffer.appendBytes(data);
    int64_t end = findFrameEnd(buffer.view());
    if (end < 0) return;

    // The decoder takes the first frame of the buffer and ignores what
    // follows its end pair; those bytes stay here for the next frame.
    passUp(buffer.view());
    uint32_t keep = buffer.length - static_cast<uint32_t>(end) - 1;
    const uint8_t* rest = buffer.data + end + 1;
    buffer.clear();
    buffer.appendBytes(rest, keep);  // moves within the same storage
}

bool FramedPacketInterface::reset() {
    buffer.clear();
    LayerBase::reset();
    return true;
}

void FramedPacketInterface::control(int signal) {
    if (lower) lower->control(signal);
}
