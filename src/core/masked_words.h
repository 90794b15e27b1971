#pragma once
#include <string>
#include <string_view>
#include <vector>

// What a recording says of the words it replaced by zeros in a packet, as the
// packet's comment, so that a reader knows the zeros are not the traffic and
// a replay can put its own values back:
//   masked: security code, word 1 BOOT_ENTRY_GUARD, word 3 SITEKEY_WORD
// The security code is the inverter packet's (bytes 7-8); word N is the N-th
// 16-bit word after it, counted from 0, and the name says which constant
// (core/firmware_constant_words.h) or derived word it held.  Never a value.
struct MaskedWord {
    unsigned index = 0;
    std::string name;
    bool operator==(const MaskedWord&) const = default;
};

struct MaskedWords {
    bool securityCode = false;
    std::vector<MaskedWord> words;

    bool empty() const { return !securityCode && words.empty(); }
    bool operator==(const MaskedWords&) const = default;
};

// The comment for what was masked; empty when nothing was.
std::string maskedWordsComment(const MaskedWords& masked);

// What a packet comment says was masked; nothing for a comment of another
// kind (the first line that begins "masked: " counts).
MaskedWords readMaskedWordsComment(std::string_view comment);
