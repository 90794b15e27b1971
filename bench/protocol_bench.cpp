// Throughput of the inverter packet layers and the cost of building a request.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/crc16.h"
#include "link/protocol_layer.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"

namespace {

// Stands in for the dispatcher below an interface pair: hands radio data up and
// counts the replies that come down.
class ReplyCounter : public LayerBase {
  public:
    void receive(const ByteView& data) override { passUp(data); }
    void control(int signal) override { replies += signal == ReplyComplete; }
    int64_t replies = 0;
};

// Reply frames with 64-byte payloads (status-record sized), every 0x10 doubled.
std::vector<uint8_t> replyStream(int frames) {
    std::vector<uint8_t> out;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> packet = {
            0x65, 0x00, 0x00, 0x0A, static_cast<uint8_t>(0x80 | (f & 0x3F)),
            0x00, 0x05, 0x00, 0x00};
        for (int i = 0; i < 64; ++i) packet.push_back(static_cast<uint8_t>(f * 7 + i * 13));
        Crc16 crc;
        for (uint8_t b : packet) crc.update(b);
        packet.push_back(static_cast<uint8_t>(crc.value()));
        packet.push_back(static_cast<uint8_t>(crc.value() >> 8));
        out.push_back(0x10);
        out.push_back(0x01);
        for (uint8_t b : packet) {
            out.push_back(b);
            if (b == 0x10) out.push_back(b);
        }
        out.push_back(0x10);
        out.push_back(0x03);
    }
    return out;
}

// Feeds the stream in radio-packet sized pieces (at most 72 bytes of radio data).
template <class Interface, class Decoder>
void feedInRadioPackets(benchmark::State& state, const std::vector<uint8_t>& stream,
                        int64_t expectedReplies) {
    ReplyCounter bottom;
    Interface interface;
    Decoder decoder;
    bottom.setUpper(&interface);
    bottom.switchUpper();
    interface.setUpper(&decoder);
    interface.switchUpper();
    for (auto _ : state) {
        bottom.replies = 0;
        for (size_t at = 0; at < stream.size(); at += 72) {
            size_t n = stream.size() - at < 72 ? stream.size() - at : 72;
            bottom.receive(ByteView(stream.data() + at, static_cast<uint32_t>(n)));
        }
        interface.reset();
        if (bottom.replies != expectedReplies) state.SkipWithError("replies lost");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
}

void BM_FramedPacketDecode(benchmark::State& state) {
    const int frames = 256;
    std::vector<uint8_t> stream = replyStream(frames);
    feedInRadioPackets<FramedPacketInterface, PacketDecoder>(state, stream, frames);
}
BENCHMARK(BM_FramedPacketDecode);

// Lines with a 48-byte block each, as the anemometer sends them.
void BM_TextLineDecode(benchmark::State& state) {
    std::vector<uint8_t> stream;
    const int messages = 256;
    for (int m = 0; m < messages; ++m) {
        for (char c : std::string("VALS 12.5 7.25\r")) stream.push_back(static_cast<uint8_t>(c));
        stream.push_back(48);
        uint8_t check = 0;
        for (int i = 0; i < 48; ++i) {
            uint8_t b = static_cast<uint8_t>(m + i * 3);
            stream.push_back(b);
            check ^= b;
        }
        stream.push_back(check);
    }
    feedInRadioPackets<TextLineInterface, TextReplyDecoder>(state, stream, messages);
}
BENCHMARK(BM_TextLineDecode);

void BM_BuildRequestAndWireForm(benchmark::State& state) {
    const SecurityState security{2, 0x1234, 0x0222};
    InverterRequest request;
    uint32_t sequence = 0;
    for (auto _ : state) {
        buildRequest(request, 0x3400, kServiceApplication, sequence++, 0x000010, {16, 0x1010});
        benchmark::DoNotOptimize(request.wireForm(security).data);
    }
}
BENCHMARK(BM_BuildRequestAndWireForm);

}  // namespace

BENCHMARK_MAIN();
