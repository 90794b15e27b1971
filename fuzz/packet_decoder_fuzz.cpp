// Feeds arbitrary radio data, cut into arbitrary pieces, through both inverter
// interfaces with their decoders.  Any read outside a buffer is a finding.
#include <cstddef>
#include <cstdint>

#include "link/protocol_layer.h"
#include "protocol/packet_interfaces.h"

namespace {

class Bottom : public LayerBase {
  public:
    void receive(const ByteView& data) override { passUp(data); }
};

template <class Interface, class Decoder>
void feed(const uint8_t* data, size_t size) {
    Bottom bottom;
    Interface interface;
    Decoder decoder;
    bottom.setUpper(&interface);
    bottom.switchUpper();
    interface.setUpper(&decoder);
    interface.switchUpper();
    // The first byte of each piece gives the length of the next piece.
    size_t at = 0;
    while (at < size) {
        size_t piece = data[at] % 80;
        ++at;
        if (piece > size - at) piece = size - at;
        bottom.receive(ByteView(data + at, static_cast<uint32_t>(piece)));
        at += piece;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    feed<FramedPacketInterface, PacketDecoder>(data, size);
    feed<TextLineInterface, TextReplyDecoder>(data, size);
    return 0;
}
