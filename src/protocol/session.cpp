#include "protocol/session.h"

// The link cannot know the inverter interfaces, so the session wires them
// into its stack: each interface gets its decoder, and the dispatcher learns
// the interface that every connect selects (interface s).
Session::Session(uint32_t firstSequence) : sequence(firstSequence) {
    framedInterface.setUpper(&decoder);
    framedInterface.switchUpper();
    textInterface.setUpper(&textDecoder);
    link.dispatcher.connectUpper = &framedInterface;
    link.dispatcher.setUpper(&framedInterface);
    decoder.verbosity = &link.verbosity;
}

bool Session::selectInterface(char letter) {
    switch (letter) {
        case 'a':
            link.dispatcher.setUpper(&textInterface);
            return true;
        case 's':
            link.dispatcher.setUpper(&framedInterface);
            return true;
        default:
            return false;
    }
}

char Session::selectedInterface() const {
    return link.dispatcher.pendingUpper == &textInterface ? 'a' : 's';
}
