#pragma once
#include <cstdint>

// The first up to four characters of a word packed into 32 bits, the first
// character in the highest byte used ("boot" is 0x626F6F74, "sp" is 0x7370).
// Each character is widened as a signed 8-bit value, so a byte above 0x7F sets
// the higher bits.  Command words and sub-words are compared by this value: a
// four-letter word also takes every longer word that begins with it, and case
// matters.
constexpr uint32_t commandWord(const char* word) {
    uint32_t value = 0;
    if (!word) return 0;
    for (int i = 0; i < 4 && word[i]; ++i) {
        value = (value << 8) |
                static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(word[i])));
    }
    return value;
}

static_assert(commandWord("boot") == 0x626F6F74);
static_assert(commandWord("inv") == 0x00696E76);
static_assert(commandWord("zb") == 0x00007A62);
