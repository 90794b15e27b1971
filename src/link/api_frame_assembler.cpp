#include "link/api_frame_assembler.h"

#include <cstdio>

namespace {

constexpr uint8_t kStartDelimiter = 0x7E;
constexpr uint32_t kHeaderSize = 3;  // 7E, length hi, length lo

}  // namespace

// Radio API frame on the wire (no byte is escaped; the end is found by length):
//   offset 0  7E
//   offset 1  length L, most significant byte first (2)
//   offset 3  frame data, API identifier first (L)
//   offset 3+L checksum: 0xFF - (sum of the frame data & 0xFF)
// At most one incomplete frame is held.  Each pass of the loop consumes at
// least one input byte, so any byte sequence ends the call.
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
            if (data[1] == 0 && data[2] == 0) {
                // A zero length describes no frame: drop the header and hunt
                // for the next start delimiter.
                clear();
            }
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

ApiFrameAssembler& apiFrameAssembler() {
    static ApiFrameAssembler assembler;
    return assembler;
}
