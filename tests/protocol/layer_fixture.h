#pragma once
#include <vector>

#include "link/protocol_layer.h"
#include "support/hex_bytes.h"

// Stands below a pair of interface layers and counts the reply signals that
// come down; it also hands radio data up like the dispatcher does.
class SignalCounter : public LayerBase {
  public:
    void receive(const ByteView& data) override { passUp(data); }
    void control(int signal) override {
        if (signal == ReplyComplete) ++replies;
    }
    int replies = 0;
};

// An interface layer with its decoder above it, fed radio packet by radio packet.
template <class Interface, class Decoder>
struct InterfaceStack {
    InterfaceStack() {
        bottom.setUpper(&interface);
        bottom.switchUpper();
        interface.setUpper(&decoder);
        interface.switchUpper();
    }
    void feed(const std::vector<uint8_t>& radioData) { bottom.receive(viewOf(radioData)); }

    SignalCounter bottom;
    Interface interface;
    Decoder decoder;
};
