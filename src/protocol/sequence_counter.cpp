#include "protocol/sequence_counter.h"

#include <cstdlib>
#include <ctime>

uint32_t initialSequenceNumber() {
    if (const char* text = std::getenv("TURBINECTL_FIRST_SEQUENCE")) {
        char* end = nullptr;
        const long pinned = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && pinned >= 0 && pinned <= 0x3F)
            return static_cast<uint32_t>(pinned);
    }
    return static_cast<uint32_t>(std::time(nullptr)) & 0x3F;
}
