#pragma once
// A command handler reading its words, one call per step byte, in any order
// the fuzzer picks: handlers mix getWord, getInt, getString and rewind freely,
// so every call must cope with wherever the one before left the cursor.
#include <cstdint>
#include <cstring>
#include <vector>

#include "cli/command_args.h"
#include "fuzz_input.h"

namespace walk {

// Word buffers are allocated at exactly the size passed, so a write one past
// it is an AddressSanitizer finding rather than a silent overwrite.
inline size_t bufferSize(uint8_t step) {
    return 1 + (step >> 4) * 5u;
}

inline bool terminatedWithin(const std::vector<char>& buffer) {
    return std::memchr(buffer.data(), 0, buffer.size()) != nullptr;
}

}  // namespace walk

// cursorIsSound is called after every step with the cursor's own invariant.
template <class CursorCheck>
void walkArgs(CommandArgs& args, const std::vector<uint8_t>& steps, CursorCheck cursorIsSound) {
    for (uint8_t step : steps) {
        switch (step % 9) {
            case 0: {
                std::vector<char> word(walk::bufferSize(step));
                if (args.getWord(word.data(), word.size(), (step & 0x08) != 0)) {
                    mustHold(walk::terminatedWithin(word));
                }
                break;
            }
            case 1: {
                int32_t value = 0;
                args.getInt(value);
                break;
            }
            case 2: {
                float value = 0;
                args.getFloat(value);
                break;
            }
            case 3: {
                char c = 0;
                args.getChar(c);
                break;
            }
            case 4: {
                std::vector<char> text(walk::bufferSize(step));
                if (args.getString(text.data(), text.size())) {
                    mustHold(walk::terminatedWithin(text));
                }
                break;
            }
            case 5:
                args.peek();
                args.isNumber();
                args.hasMore();
                break;
            case 6:
                args.skip();
                break;
            case 7:
                args.rewind();
                break;
            case 8:
                args.count();
                break;
        }
        mustHold(cursorIsSound());
    }
}
