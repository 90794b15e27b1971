#include "core/trace_output.h"

#include <cstdio>

void traceBytes(const ByteView& bytes, bool withheld) {
    if (withheld) {
        std::fprintf(stderr, "(%u bytes withheld: firmware constant)\n",
                     static_cast<unsigned>(bytes.length));
        return;
    }
    // One fwrite per chunk of a line: a trace of a long frame stays cheap.
    char line[2 * 512 + 2];
    uint32_t used = 0;
    static const char digits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < bytes.length; ++i) {
        if (used + 2 > sizeof line - 2) {
            std::fwrite(line, 1, used, stderr);
            used = 0;
        }
        line[used++] = digits[bytes.data[i] >> 4];
        line[used++] = digits[bytes.data[i] & 0x0F];
    }
    line[used++] = '\n';
    std::fwrite(line, 1, used, stderr);
}
