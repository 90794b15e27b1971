// libFuzzer entry over interface a, the anemometer's: radio data, cut into
// pieces as radio packets cut it, through the text line interface into the
// text reply decoder; every block that arrives is decoded and rendered as
// anem counts and anem values would.
//
// Input: one setup byte, then the radio data.
//   setup bit 0     machine form ('m') of the anemometer printers
//   setup bits 1-7  bytes per radio packet (0: all in one)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "anemometer/anemometer_reading.h"
#include "fuzz_input.h"
#include "link/protocol_layer.h"
#include "protocol/packet_interfaces.h"

namespace {

class Bottom : public LayerBase {
  public:
    void receive(const ByteView& data) override { passUp(data); }
    void control(int signal) override {
        if (signal == ReplyComplete) ++replies;
    }
    bool isDisposable() override { return false; }
    int replies = 0;
};

// The decoded samples or items must lie inside the block, past the fixed
// fields, and be whole.
void checkReading(const AnemometerReading& reading, const ByteView& block, uint32_t unit) {
    mustHold(reading.data.data >= block.data || reading.data.length == 0);
    mustHold(reading.data.data + reading.data.length <= block.data + block.length);
    if (!reading.complete) return;
    mustHold(reading.data.length + kAnemometerFixedBytes <= block.length);
    mustHold(reading.data.length % unit == 0);
}

void showAnswer(const TextReplyDecoder& decoder, char format) {
    std::printf("+ %s\n", decoder.line());
    const ByteView block = decoder.block();
    const AnemometerReading counts = decodeCounts(block);
    checkReading(counts, block, 2);
    std::fputs(countsText(counts, format).c_str(), stdout);
    const AnemometerReading values = decodeValues(block);
    checkReading(values, block, 4);
    std::fputs(valuesText(values, format).c_str(), stdout);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    discardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setup = data[0];
    const char format = (setup & 0x01) ? 'm' : 0;
    size_t piece = setup >> 1;
    ++data;
    --size;
    if (piece == 0) piece = size;

    Bottom bottom;
    TextLineInterface interface;
    TextReplyDecoder decoder;
    bottom.setUpper(&interface);
    bottom.switchUpper();
    interface.setUpper(&decoder);
    interface.switchUpper();
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        const int before = bottom.replies;
        bottom.receive(ByteView(data + at, static_cast<uint32_t>(n)));
        // Only the last message of a piece is still in the decoder.
        if (bottom.replies != before) showAnswer(decoder, format);
    }
    return 0;
}
