#include "protocol/packet_interfaces.h"

TextReplyDecoder::TextReplyDecoder() {
    line_.terminate();
}

//   line text | 00 | [length n | n block bytes]
// A block is taken only when exactly n bytes follow its length byte.
void TextReplyDecoder::receive(const ByteView& data) {
    line_.clear();
    block_.clear();
    uint32_t zero = 0;
    while (zero < data.length && data[zero] != 0) ++zero;
    line_.appendBytes(data.data, zero);
    line_.terminate();
    if (zero == data.length) return;  // no line end yet: nothing to signal

    uint32_t afterZero = zero + 1;
    if (afterZero < data.length) {
        uint32_t n = data[afterZero];
        if (data.length - afterZero - 1 == n) block_.appendBytes(data.data + afterZero + 1, n);
    }
    control(ReplyComplete);
}

bool TextReplyDecoder::reset() {
    line_.clear();
    line_.terminate();
    block_.clear();
    return true;
}

TextReply TextReplyDecoder::reply() const {
    const ByteView held = block();
    return TextReply{line(), std::vector<uint8_t>(held.begin(), held.end())};
}

void TextReplyDecoder::control(int signal) {
    if (lower) lower->control(signal);
}
