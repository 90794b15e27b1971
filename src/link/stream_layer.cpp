#include "link/stream.h"

void StreamLayer::receive(const ByteView& data) {
    passUp(data);
}

// One read of at most 512 bytes; everything the bytes cause up the stack
// (decoding, printing, the reply signal) happens before this returns.
int StreamLayer::poll() {
    uint8_t chunk[512];
    int n = read(chunk, static_cast<int>(sizeof chunk));
    if (n == 0) return 1;
    if (n < 0) return n;
    if (n > static_cast<int>(sizeof chunk)) n = static_cast<int>(sizeof chunk);
    switchUpper();
    receive(ByteView(chunk, static_cast<uint32_t>(n)));
    switchUpper();
    return 0;
}
