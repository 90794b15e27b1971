#include <cstdio>

#include "protocol/packet_interfaces.h"

void hexDump(const ByteView& bytes) {
    std::printf(" (%d) ", static_cast<int>(bytes.length));
    for (uint32_t i = 0; i < bytes.length; ++i) {
        std::printf(" %02x,", bytes[i]);
        if ((i + 1) % 16 == 0) std::printf("\n");
    }
    std::printf("\n");
}
