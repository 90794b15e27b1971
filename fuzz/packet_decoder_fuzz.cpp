// libFuzzer entry over interface s: radio data, cut into pieces as radio
// packets cut it, through the framed packet interface into the packet decoder.
// Any read outside a buffer is a finding, and so is a reply signal for a
// packet that is too short or fails its CRC.
//
// Input: one setup byte, then the radio data.
//   setup bit 0     verbose: the decoder's diagnostics dump the bytes
//   setup bits 1-7  bytes per radio packet (0: all in one)
#include <cstddef>
#include <cstdint>

#include "core/crc16.h"
#include "fuzz_input.h"
#include "link/protocol_layer.h"
#include "protocol/packet_interfaces.h"

namespace {

// Stands where the dispatcher stands and counts the reply signals.
class Bottom : public LayerBase {
  public:
    void receive(const ByteView& data) override { passUp(data); }
    void control(int signal) override {
        if (signal == ReplyComplete) ++replies;
    }
    bool isDisposable() override { return false; }
    int replies = 0;
};

void checkSignalledPacket(const PacketDecoder& decoder) {
    const ByteBuffer& packet = decoder.packet;
    mustHold(packet.length >= kMinimumPacketSize);
    const uint16_t received = static_cast<uint16_t>(packet.data[packet.length - 2] |
                                                    (packet.data[packet.length - 1] << 8));
    mustHold(crc16BitByBit(ByteView(packet.data, packet.length - 2)) == received);
    mustHold(decoder.payload().length == packet.length - kMinimumPacketSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    discardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setup = data[0];
    size_t piece = setup >> 1;
    ++data;
    --size;
    if (piece == 0) piece = size;
    const uint32_t verbosity = (setup & 0x01) ? 1 : 0;

    Bottom bottom;
    FramedPacketInterface interface;
    PacketDecoder decoder;
    decoder.verbosity = &verbosity;
    bottom.setUpper(&interface);
    bottom.switchUpper();
    interface.setUpper(&decoder);
    interface.switchUpper();
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        const int before = bottom.replies;
        bottom.receive(ByteView(data + at, static_cast<uint32_t>(n)));
        if (bottom.replies != before) checkSignalledPacket(decoder);
    }
    return 0;
}
