#include <cstdlib>
#include <cstring>

#include "link/radio_configuration.h"
#include "link/tx_frame.h"

namespace {

// Big-endian bytes as an AT parameter wants them; TxFrame's helper without a frame.
void appendValue(ByteBuffer& out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.appendByte(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// An AT parameter is a quoted text (sent with a terminating 0 byte) or a number
// with an optional byte count after a slash: 5 -> 05, 300/2 -> 01 2C,
// 0x123/4 -> 00 00 01 23.  The number and its count are one word, so the word
// is taken whole and split at the slash here.
bool parseAtParameter(ByteBuffer& out, CommandArgs& args) {
    if (args.peek() == '"') {
        char text[64];
        if (!args.getString(text, sizeof text)) return false;
        out.appendBytes(reinterpret_cast<const uint8_t*>(text),
                        static_cast<uint32_t>(std::strlen(text)));
        out.appendByte(0);
        return true;
    }
    if (!args.hasMore() || !args.isNumber()) return false;
    char word[16];
    if (!args.getWord(word, sizeof word, true)) return false;
    char* after = nullptr;
    uint32_t value = static_cast<uint32_t>(std::strtol(word, &after, 0));
    long count = 1;
    if (*after == '/') {
        count = std::strtol(after + 1, nullptr, 0);
        // A negative count is a typing error; sending some number of bytes of
        // the value could write a wrong setting, so the parameter is refused
        // (the command then goes out as a query, which changes nothing).
        if (count < 0) return false;
        if (count > 4) count = 4;
    }
    appendValue(out, value, static_cast<int>(count));
    return true;
}
