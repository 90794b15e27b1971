#include "link/api_frame_assembler.h"

#include <cstdio>

namespace {

constexpr uint8_t kStartDelimiter = 0x7E;
constexpr uint32_t kHeaderSize = 3;  // 7E, length hi, length lo

// The longest frame data the local module ever sends.  A radio packet carries
// at most 72 data bytes (the module's largest radio payload, the same bound
// our transmit frames keep), so a receive packet is the longest frame there is:
//   0x90 receive packet    id, source 64 + 16, options (12) + 72 data  = 84
//   0x95 node identified   id, addresses, options (22) + name of 20, 0
//                          + parent .. device type id, RSSI (13)       = 56
//   0x88 AT response       id, frame id, command, status (5)
//                          + the largest answer, a discovery record (44) = 49
//   0x97 remote AT answer  15 + a name of 20                           = 35
//   0x8B transmit status                                               = 7
// A header announcing more is noise that happened to start with 7E; taking it
// at its word would swallow up to 64 KiB of the real frames behind it.
constexpr uint32_t kLargestFrameData = 84;

}  // namespace

// Keeps the bytes of a header that cannot start a frame from the first start
// delimiter after its own on: the frame that noise hid may begin inside it.
void ApiFrameAssembler::resynchronise() {
    uint8_t taken[kHeaderSize];
    const uint32_t count = length < kHeaderSize ? length : kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) taken[i] = data[i];
    clear();
    uint32_t next = 1;
    while (next < count && taken[next] != kStartDelimiter) ++next;
    if (next < count) appendBytes(taken + next, count - next);
}

// Radio API frame on the wire (no byte is escaped; the end is found by length):
//   offset 0  7E
//   offset 1  length L, most significant byte first (2)
//   offset 3  frame data, API identifier first (L)
//   offset 3+L checksum: 0xFF - (sum of the frame data & 0xFF)
// L is 1 to kLargestFrameData.  At most one incomplete frame is held.  Each
// pass of the loop consumes at least one input byte, so any byte sequence ends
// the call.
void ApiFrameAssembler::receive(const ByteView& input) {
    const uint8_t* in = input.data;
    const uint8_t* const end = input.data + input.length;
    while (in < end) {
        if (length < kHeaderSize) {
            if (length == 0) {
                while (in < end && *in != kStartDelimiter) ++in;  // noise before a frame
                if (in == end) return;
                appendByte(*in++);
            }
            while (in < end && length < kHeaderSize) appendByte(*in++);
            if (length < kHeaderSize) return;
            const uint32_t announced = (static_cast<uint32_t>(data[1]) << 8) | data[2];
            if (announced == 0 || announced > kLargestFrameData) resynchronise();
            continue;
        }
        uint32_t frameLength = (static_cast<uint32_t>(data[1]) << 8) | data[2];
        uint32_t complete = frameLength + kHeaderSize + 1;
        uint32_t missing = complete - length;
        uint32_t available = static_cast<uint32_t>(end - in);
        uint32_t taking = missing < available ? missing : available;
        appendBytes(in, taking);
        in += taking;
        if (length < complete) return;

        uint8_t sum = 0;
        for (uint32_t i = kHeaderSize; i < complete; ++i) sum = static_cast<uint8_t>(sum + data[i]);
        if (tap) tap->frameReceived(ByteView(data, complete), sum == 0xFF);
        if (sum == 0xFF) {
            passUp(ByteView(data + kHeaderSize, frameLength));
        } else {
            std::fputs("zb checksum failed.\n", stderr);
        }
        clear();
    }
}

bool ApiFrameAssembler::reset() {
    clear();
    return LayerBase::reset();
}

void ApiFrameAssembler::control(int signal) {
    if (lower) lower->control(signal);
}
