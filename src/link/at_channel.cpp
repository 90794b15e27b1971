#include "link/link.h"
#include "link/radio_configuration.h"
#include "link/tx_frame.h"

bool targetIsSet() {
    return targetFrame().destination.networkValue != 0;
}

// Local AT command, parameter queued (API 0x09): the command text only.
bool LocalAtChannel::sendText(const char* text) {
    TxFrame& frame = targetFrame();
    frame.buildApiFrame(0x09, 1, ByteView(text));
    linkFlush();
    return linkSendAndWait(frame.view(), 0);
}

// Local AT command applied at once (API 0x08): command letters and parameter bytes.
bool LocalAtChannel::send(const ByteView& command) {
    linkFlush();
    TxFrame& frame = targetFrame();
    frame.buildApiFrame(0x08, 1, command);
    return linkSendAndWait(frame.view(), 0);
}

bool RemoteAtChannel::sendText(const char* text) {
    return send(ByteView(text));
}

// Remote AT command request (API 0x17) to the radio target's module.
bool RemoteAtChannel::send(const ByteView& command) {
    linkFlush();
    TxFrame& frame = targetFrame();
    frame.buildTransmitFrames(0x17, 3, command);
    return linkSendAndWait(frame.view(), 0);
}
