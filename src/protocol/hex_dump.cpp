#include <cstdio>

#include "protocol/packet_interfaces.h"

void hexDump(const ByteView& bytes, std::FILE* out) {
    std::fprintf(out, " (%d) ", static_cast<int>(bytes.length));
    for (uint32_t i = 0; i < bytes.length; ++i) {
        std::fprintf(out, " %02x,", bytes[i]);
        if ((i + 1) % 16 == 0) std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");
}
