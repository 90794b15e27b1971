#include "link/api_frame_dispatcher.h"
#include "protocol/packet_interfaces.h"

// The four inverter interface layers live for the whole run.  Function-local
// statics, so that the start-up wiring below and other static objects can
// reach them whatever the order of static initialisation.
FramedPacketInterface& framedPacketInterface() {
    static FramedPacketInterface layer;
    return layer;
}

PacketDecoder& packetDecoder() {
    static PacketDecoder layer;
    return layer;
}

TextLineInterface& textLineInterface() {
    static TextLineInterface layer;
    return layer;
}

TextReplyDecoder& textReplyDecoder() {
    static TextReplyDecoder layer;
    return layer;
}

bool selectInterface(char letter) {
    switch (letter) {
        case 'a':
            apiFrameDispatcher().setUpper(&textLineInterface());
            return true;
        case 's':
            apiFrameDispatcher().setUpper(&framedPacketInterface());
            return true;
        default:
            return false;
    }
}

namespace {

// The link cannot know these layers, so they wire themselves once before the
// main routine: each interface gets its decoder, and the dispatcher learns the
// interface that every connect selects (interface s).
struct PacketInterfaceWiring {
    PacketInterfaceWiring() {
        framedPacketInterface().setUpper(&packetDecoder());
        framedPacketInterface().switchUpper();
        textLineInterface().setUpper(&textReplyDecoder());
        apiFrameDispatcher().connectUpper = &framedPacketInterface();
    }
};

PacketInterfaceWiring wiring;

}  // namespace

char selectedInterface() {
    return apiFrameDispatcher().pendingUpper == &textLineInterface() ? 'a' : 's';
}
