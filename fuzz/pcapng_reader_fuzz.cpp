// libFuzzer entry over the recording reader: any bytes as a pcapng file,
// given whole and in pieces as a file read hands them over.  Both must give
// the same recording, a fault must be named, and nothing read may lie
// outside the input.
//
// Input: one setup byte, then the file.
//   setup  bytes per piece (0: the file in one piece)
#include <cstddef>
#include <cstdint>

#include "core/pcapng_reader.h"
#include "fuzz_input.h"

namespace {

bool samePackets(const PcapngRecording& a, const PcapngRecording& b) {
    if (a.packets.size() != b.packets.size()) return false;
    for (size_t i = 0; i < a.packets.size(); ++i) {
        const RecordedPacket& p = a.packets[i];
        const RecordedPacket& q = b.packets[i];
        if (p.timestampNs != q.timestampNs || p.direction != q.direction || p.bytes != q.bytes ||
            p.comment != q.comment) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = data[0];
    ++data;
    --size;
    if (piece == 0) piece = size == 0 ? 1 : size;

    const PcapngRecording whole = readPcapng(ByteView(data, static_cast<uint32_t>(size)));
    PcapngReader reader;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        reader.receive(ByteView(data + at, static_cast<uint32_t>(n)));
    }
    const PcapngRecording pieces = reader.finish();

    mustHold(whole.outcome == pieces.outcome && whole.offset == pieces.offset &&
             whole.reason == pieces.reason && whole.application == pieces.application &&
             whole.sectionComments == pieces.sectionComments && samePackets(whole, pieces));
    mustHold(whole.outcome != PcapngRecording::Outcome::Unreadable);
    mustHold(whole.reason.empty() == (whole.outcome == PcapngRecording::Outcome::Whole));
    // A fault lies inside the file; every packet took a block of at least 32
    // bytes and its data.
    if (whole.outcome == PcapngRecording::Outcome::Cut) {
        mustHold(whole.offset < size || size == 0);
    }
    if (whole.outcome == PcapngRecording::Outcome::Malformed) mustHold(whole.offset < size);
    size_t held = 0;
    for (const RecordedPacket& packet : whole.packets) held += packet.bytes.size() + 32;
    mustHold(held <= size);
    return 0;
}
