// libFuzzer entry over everything the radio module can send: the bytes arrive
// through a port of their own, made by a port factory like any device, so the
// receive stack is the one connect assembles (capture layer, API frame
// assembler, dispatcher with its node records, an inverter interface and its
// decoder).  The link waits for answers and flushes between them as a command
// does, and each answer is printed as zat/zb write it.
//
// Input: one setup byte, then the wire bytes.
//   setup bit 0     interface a (text) instead of s (framed packets)
//   setup bit 1     a transmit status is awaited in every wait
//   setup bits 2-7  bytes per read (0: as many as the stream layer takes)
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_input.h"
#include "link/api_frame_dispatcher.h"
#include "link/connection.h"
#include "link/frame_text.h"
#include "link/link.h"
#include "link/port_factory.h"
#include "link/radio_configuration.h"
#include "protocol/packet_interfaces.h"
#include "protocol/session.h"

namespace {

constexpr const char* kDevice = "fuzz-input";

// What is left of the current input, handed out a read at a time.
struct PendingBytes {
    const uint8_t* data = nullptr;
    size_t left = 0;
    size_t perRead = 0;
} pending;

class FuzzInputPort : public SerialPort, public StreamLayer {
  public:
    int read(uint8_t* buffer, int max) override {
        size_t n = pending.left < pending.perRead ? pending.left : pending.perRead;
        if (max < 0) max = 0;
        if (n > static_cast<size_t>(max)) n = static_cast<size_t>(max);
        std::memcpy(buffer, pending.data, n);
        pending.data += n;
        pending.left -= n;
        return static_cast<int>(n);
    }
    int write(const uint8_t*, int count) override { return count; }
    using Stream::write;
    void setReadTimeout(int) override {}
};

class FuzzInputFactory : public PortFactory {
  public:
    bool accepts(const char* device) override {
        return device && std::strcmp(device, kDevice) == 0;
    }
    Link* create(StreamLayer*& layer, const char*, int, bool) override {
        FuzzInputPort* port = new FuzzInputPort;
        layer = port;
        return new Link(port, port);
    }
};

FuzzInputFactory factory;

// The printer a node list uses, after checking what the record reader hands it.
class CheckingNodePrinter : public NodePrinter {
  public:
    bool onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress, const char* name,
                uint32_t deviceType) override {
        mustHold(std::strlen(name) <= 23);
        return NodePrinter::onNode(serialHigh, serialLow, networkAddress, name, deviceType);
    }
};

CheckingNodePrinter nodePrinter;

void showAnswer(const Session& session, bool textInterface) {
    std::fputs(lastFrameText(session.link.dispatcher).c_str(), stdout);
    if (textInterface) {
        std::printf("+ %s\n", session.textDecoder.line());
        hexDump(session.textDecoder.block());
        return;
    }
    const PacketDecoder& decoder = session.decoder;
    const ByteView payload = decoder.payload();
    if (decoder.packet.length >= kMinimumPacketSize) {
        mustHold(payload.data == decoder.packet.data + kPacketHeaderSize);
        mustHold(payload.length == decoder.packet.length - kMinimumPacketSize);
    }
    hexDump(payload);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    discardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setup = data[0];
    const bool textInterface = (setup & 0x01) != 0;
    const bool awaitStatus = (setup & 0x02) != 0;
    const size_t perRead = setup >> 2;
    pending = {data + 1, size - 1, perRead == 0 ? size : perRead};

    // A session of its own, so nothing of the previous input is left in a
    // buffer or a counter.
    Session session;
    mustHold(connectDevice(session.link, kDevice, 115200));
    if (textInterface) session.selectInterface('a');
    ApiFrameDispatcher& dispatcher = session.link.dispatcher;
    dispatcher.listener = &nodePrinter;
    while (pending.left > 0) {
        dispatcher.awaitingTxStatus = awaitStatus;
        if (session.link.wait(static_cast<int>(kDefaultTimeoutMs)))
            showAnswer(session, textInterface);
        session.link.flush();
    }
    return 0;
}
