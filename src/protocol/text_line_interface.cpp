#include <cerrno>
#include <cstdio>
#include <cstring>

#include "protocol/packet_interfaces.h"

namespace {

bool isLineEnd(uint8_t b) {
    return b == '\r' || b == '\n';
}
bool announcesBlock(uint8_t first) {
    return first >= 'A' && first <= 'Z';
}

}  // namespace

// Text mode collects a line.  A line that begins with a capital letter
// announces a binary block: the byte right after its CR or LF is the block
// length, even when that byte is itself an LF.  Any other line is delivered
// alone.  One radio frame can hold thousands of short messages, so they are
// taken in a loop, never by calling back into receive.
void TextLineInterface::receive(const ByteView& data) {
    uint32_t i = 0;
    while (i < data.length) {
        if (binaryMode) {
            i += receiveBlock(ByteView(data.data + i, data.length - i));
            continue;
        }
        uint8_t b = data[i++];
        if (!isLineEnd(b)) {
            buffer.appendByte(b);
            continue;
        }
        if (buffer.length == 0) continue;  // CR LF ends a line once
        buffer.appendByte(0);
        if (announcesBlock(buffer.data[0])) {
            binaryMode = true;
            lengthRead = false;
            blockLength = 0;
            remaining = 0;
            continue;
        }
        passUp(buffer.view());
        buffer.clear();
    }
}

//   line | 00 | length n | n block bytes | check = XOR of the n block bytes
// The line, its 0, the length byte and the block are delivered together; the
// check byte is not.  Returns how many bytes of data were taken; a wrong check
// byte drops the rest of data.
uint32_t TextLineInterface::receiveBlock(const ByteView& data) {
    uint32_t i = 0;
    if (!lengthRead) {
        if (data.length == 0) return 0;
        blockLength = remaining = data[i++];
        lengthRead = true;
        check = 0;
        buffer.appendByte(static_cast<uint8_t>(blockLength));
    }
    while (remaining > 0 && i < data.length) {
        buffer.appendByte(data[i]);
        check ^= data[i];
        ++i;
        --remaining;
    }
    if (remaining > 0 || i == data.length) return i;  // block or check byte still to come

    uint8_t checkByte = data[i++];
    if (checkByte != check) {
        int error = errno;
        std::fprintf(stderr, " >> txt crc fail.: %s\n", std::strerror(error));
        reset();
        return data.length;
    }
    passUp(buffer.view());
    // The message is complete: what follows is a new message, read as text.
    backToText();
    return i;
}

void TextLineInterface::backToText() {
    buffer.clear();
    binaryMode = false;
    lengthRead = false;
    blockLength = 0;
    remaining = 0;
    check = 0;
}

bool TextLineInterface::reset() {
    backToText();
    LayerBase::reset();
    return true;
}

void TextLineInterface::control(int signal) {
    if (lower) lower->control(signal);
}
