#include "link/tx_frame.h"

void TxFrame::startFrame() {
    clear();
    appendByte(0x7E);
}

// The module checks: (sum of the frame data + checksum) & 0xFF == 0xFF.  The
// frame data starts at offset 3, after the start byte and the two length bytes.
void TxFrame::appendChecksum(const ByteView& frame) {
    uint8_t sum = 0;
    for (uint32_t i = 3; i < frame.length; ++i) sum = static_cast<uint8_t>(sum + frame.data[i]);
    appendByte(static_cast<uint8_t>(0xFF - sum));
}

// Local AT command (API 0x08 / 0x09), one frame:
//   7E | len hi | len lo | api | frame id | payload | checksum
// len = payload size + 2 (the API identifier and the frame identifier).
void TxFrame::buildApiFrame(uint8_t api, uint8_t frameId, const ByteView& payload) {
    startFrame();
    appendBigEndian(payload.length + 2, 2);
    appendByte(api);
    appendByte(frameId);
    appendBytes(payload);
    appendChecksum(view());
}

// Transmit request (0x10) or remote AT command request (0x17), one frame per
// 72 data bytes, the frame identifier counting up from firstFrameId:
//   7E | len (2) | api | frame id | dest 64 (8) | dest 16 (2) | [radius 00] | options 00 | data |
//   checksum
// The radius byte exists only in 0x10, hence len = chunk + 14 there and
// chunk + 13 for 0x17.
void TxFrame::buildTransmitFrames(uint8_t api, uint8_t firstFrameId,
                                  const RadioAddress& destination, const ByteView& data) {
    clear();
    uint8_t frameId = firstFrameId;
    uint32_t frameStart = 0;
    uint32_t taken = 0;
    while (taken < data.length) {
        uint32_t chunk = data.length - taken;
        if (chunk > kMaxFrameData) chunk = kMaxFrameData;
        appendByte(0x7E);
        appendBigEndian(chunk + (api == 0x10 ? 14 : 13), 2);
        appendByte(api);
        appendByte(frameId++);
        appendBytes(destination.ieee, sizeof destination.ieee);
        appendBytes(destination.network, sizeof destination.network);
        if (api == 0x10) appendByte(0);
        appendByte(0);
        appendBytes(data.data + taken, chunk);
        taken += chunk;
        appendChecksum(ByteView(this->data + frameStart, length - frameStart));
        frameStart = length;
    }
}

void TxFrame::appendBigEndian(uint32_t value, int count) {
    if (count > 4) count = 4;
    for (int i = count - 1; i >= 0; --i) appendByte(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t readBigEndian(const ByteView& bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count && static_cast<uint32_t>(i) < bytes.length; ++i) {
        value = (value << 8) | bytes.data[i];
    }
    return value;
}
