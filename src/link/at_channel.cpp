#include "link/radio_configuration.h"
#include "link/tx_frame.h"

// Local AT command, parameter queued (API 0x09): the command text only.
bool LocalAtChannel::sendText(const char* text) {
    TxFrame frame;
    frame.buildApiFrame(0x09, 1, ByteView(text));
    link.flush();
    return link.sendAndWait(frame.view(), timeoutMs);
}

// Local AT command applied at once (API 0x08): command letters and parameter bytes.
bool LocalAtChannel::send(const ByteView& command) {
    link.flush();
    TxFrame frame;
    frame.buildApiFrame(0x08, 1, command);
    return link.sendAndWait(frame.view(), timeoutMs);
}

bool RemoteAtChannel::sendText(const char* text) {
    return send(ByteView(text));
}

// Remote AT command request (API 0x17) to the module.
bool RemoteAtChannel::send(const ByteView& command) {
    link.flush();
    TxFrame frame;
    frame.buildTransmitFrames(0x17, 3, module, command);
    return link.sendAndWait(frame.view(), timeoutMs);
}
