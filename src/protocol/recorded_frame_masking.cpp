#include "protocol/recorded_frame_masking.h"

#include <string_view>

#include "core/crc16.h"
#include "core/firmware_constant_words.h"
#include "core/masked_words.h"
#include "protocol/inverter_packet_unframing.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kStart = 0x7E;
constexpr uint8_t kTransmitRequest = 0x10;
constexpr uint8_t kReceivePacket = 0x90;
// Where the radio data begins in the frame data (API id first):
//   10 | frame id | dest64 (8) | dest16 (2) | radius | options | data
//   90 | src64 (8) | src16 (2) | options | data
constexpr size_t kTransmitDataAt = 14;
constexpr size_t kReceiveDataAt = 12;

// Inverter packet, unframed: address (3) | service | seq + kind | code (2) |
// security code (2) | words ... | CRC (2); little-endian.
constexpr size_t kSecurityAt = 7;
constexpr size_t kWordsAt = 9;
constexpr size_t kShortestPacket = 11;
constexpr uint8_t kKindMask = 0xC0;

// Words made from a constant rather than equal to one: the site-key request
// (code 0x0228, protocol/request_catalogue.cpp) sends sequence x factor first.
struct DerivedWord {
    uint16_t code;
    unsigned index;
    const char* name;
};
constexpr DerivedWord kDerivedWords[] = {
    {0x0228, 0, "SITEKEY_WORD"},
};

// One API frame: the bytes from 7E to the checksum.
struct ApiFrame {
    size_t at = 0;      // its offset in the write
    size_t length = 0;  // 4 + frame data
};

std::vector<ApiFrame> splitFrames(const ByteView& bytes) {
    std::vector<ApiFrame> frames;
    size_t at = 0;
    while (at < bytes.length) {
        size_t length = bytes.length - at;  // what is not a whole frame stays one piece
        if (bytes[static_cast<uint32_t>(at)] == kStart && length >= 4) {
            const size_t announced =
                (static_cast<size_t>(bytes[static_cast<uint32_t>(at + 1)]) << 8) |
                bytes[static_cast<uint32_t>(at + 2)];
            if (announced + 4 <= length) length = announced + 4;
        }
        frames.push_back(ApiFrame{at, length});
        at += length;
    }
    return frames;
}

// 7E | length (2, high first) | frame data | 0xFF - sum, plus `deviation`
// (a checksum that was wrong by that much stays so).
Bytes apiFrame(const Bytes& frameData, uint8_t deviation = 0) {
    Bytes out{kStart, static_cast<uint8_t>(frameData.size() >> 8),
              static_cast<uint8_t>(frameData.size())};
    uint8_t sum = 0;
    for (uint8_t b : frameData) sum = static_cast<uint8_t>(sum + b);
    out.insert(out.end(), frameData.begin(), frameData.end());
    out.push_back(static_cast<uint8_t>((0xFF - sum) ^ deviation));
    return out;
}

uint16_t wordAt(const Bytes& p, size_t at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}

// Zeros the secrets of an unframed packet (CRC included) and puts its CRC
// right again; what was masked.
MaskedWords maskPacket(Bytes& packet, const FirmwareConstants& constants) {
    MaskedWords masked;
    if (packet.size() < kShortestPacket) return masked;
    const size_t crcAt = packet.size() - 2;
    if (wordAt(packet, kSecurityAt) != 0) {
        packet[kSecurityAt] = packet[kSecurityAt + 1] = 0;
        masked.securityCode = true;
    }
    const uint16_t code = wordAt(packet, 5);
    const bool request = (packet[4] & kKindMask) == 0;
    for (size_t at = kWordsAt; at + 2 <= crcAt; at += 2) {
        const unsigned index = static_cast<unsigned>((at - kWordsAt) / 2);
        std::string_view name = firmwareConstantWordName(constants, wordAt(packet, at));
        for (const DerivedWord& d : kDerivedWords)
            if (request && d.code == code && d.index == index) name = d.name;
        if (name.empty()) continue;
        packet[at] = packet[at + 1] = 0;
        masked.words.push_back(MaskedWord{index, std::string(name)});
    }
    if (masked.empty()) return masked;
    const uint16_t crc = crc16BitByBit(ByteView(packet.data(), static_cast<uint32_t>(crcAt)));
    packet[crcAt] = static_cast<uint8_t>(crc);
    packet[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
    return masked;
}

// The radio data of data, masked; empty masked words when nothing was.
MaskedWords maskRadioData(Bytes& data, const FirmwareConstants& constants) {
    Bytes packet;
    size_t end = 0;
    if (!unframeInverterPacket(data, packet, end)) return {};
    const MaskedWords masked = maskPacket(packet, constants);
    if (masked.empty()) return masked;
    Bytes out = reframeInverterPacket(data[1], packet);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
    data = std::move(out);
    return masked;
}

Bytes frameData(const ByteView& bytes, const ApiFrame& f) {
    return Bytes(bytes.data + f.at + 3, bytes.data + f.at + f.length - 1);
}

Bytes radioData(const ByteView& bytes, const ApiFrame& f) {
    const Bytes fd = frameData(bytes, f);
    return Bytes(fd.begin() + kTransmitDataAt, fd.end());
}

bool isTransmitRequest(const ByteView& bytes, const ApiFrame& f) {
    return f.length > 4 + kTransmitDataAt && bytes[static_cast<uint32_t>(f.at)] == kStart &&
           bytes[static_cast<uint32_t>(f.at + 3)] == kTransmitRequest;
}

// The transmit frames group[first, last] carry one inverter packet: its
// radio data is masked as one, then dealt back over the same frames, each
// its own length again (the last takes what is left).  Masking may shorten
// the packet by the doubled bytes of a zeroed word; zeros after its 10 03
// keep every frame there, and are bytes outside a packet to every reader.
void maskGroup(const ByteView& bytes, const std::vector<ApiFrame>& frames, size_t first,
               size_t last, const FirmwareConstants& constants, std::vector<RecordedFrame>& out) {
    Bytes data;
    std::vector<size_t> lengths;
    for (size_t i = first; i <= last; ++i) {
        const Bytes fd = frameData(bytes, frames[i]);
        data.insert(data.end(), fd.begin() + kTransmitDataAt, fd.end());
        lengths.push_back(fd.size() - kTransmitDataAt);
    }
    const MaskedWords masked = maskRadioData(data, constants);
    if (masked.empty()) {
        for (size_t i = first; i <= last; ++i)
            out.push_back(
                {Bytes(bytes.data + frames[i].at, bytes.data + frames[i].at + frames[i].length),
                 {}});
        return;
    }
    size_t before = 0;
    for (size_t i = 0; i + 1 < lengths.size(); ++i) before += lengths[i];
    if (data.size() < before + 1) data.resize(before + 1, 0);
    size_t taken = 0;
    for (size_t i = first; i <= last; ++i) {
        const Bytes fd = frameData(bytes, frames[i]);
        Bytes rebuilt(fd.begin(), fd.begin() + kTransmitDataAt);
        const size_t length = i == last ? data.size() - taken : lengths[i - first];
        rebuilt.insert(rebuilt.end(), data.begin() + static_cast<std::ptrdiff_t>(taken),
                       data.begin() + static_cast<std::ptrdiff_t>(taken + length));
        taken += length;
        out.push_back({apiFrame(rebuilt), i == first ? maskedWordsComment(masked) : std::string()});
    }
}

}  // namespace

std::vector<RecordedFrame> maskSentFrames(const ByteView& bytes,
                                          const FirmwareConstants& constants) {
    const std::vector<ApiFrame> frames = splitFrames(bytes);
    std::vector<RecordedFrame> out;
    size_t i = 0;
    while (i < frames.size()) {
        if (!isTransmitRequest(bytes, frames[i])) {
            out.push_back(
                {Bytes(bytes.data + frames[i].at, bytes.data + frames[i].at + frames[i].length),
                 {}});
            ++i;
            continue;
        }
        // The transmit frames that follow carry the rest of the packet the
        // first one starts, up to the one with its end pair.
        size_t last = i;
        Bytes data = radioData(bytes, frames[i]);
        if (startsInverterPacket(data)) {
            Bytes packet;
            size_t end = 0;
            while (!unframeInverterPacket(data, packet, end) && last + 1 < frames.size() &&
                   isTransmitRequest(bytes, frames[last + 1])) {
                const Bytes more = radioData(bytes, frames[++last]);
                data.insert(data.end(), more.begin(), more.end());
            }
        }
        maskGroup(bytes, frames, i, last, constants, out);
        i = last + 1;
    }
    return out;
}

RecordedFrame maskReceivedFrame(const ByteView& frame, const FirmwareConstants& constants) {
    RecordedFrame kept{Bytes(frame.begin(), frame.end()), {}};
    const std::vector<ApiFrame> frames = splitFrames(frame);
    if (frames.size() != 1 || frame.length < 4 + kReceiveDataAt + 2 || frame[0] != kStart ||
        frame[3] != kReceivePacket)
        return kept;
    const Bytes fd = frameData(frame, frames[0]);
    Bytes data(fd.begin() + kReceiveDataAt, fd.end());
    const MaskedWords masked = maskRadioData(data, constants);
    if (masked.empty()) return kept;
    uint8_t sum = 0;
    for (uint8_t b : fd) sum = static_cast<uint8_t>(sum + b);
    const uint8_t deviation = static_cast<uint8_t>(frame[frame.length - 1] ^ (0xFF - sum));
    Bytes rebuilt(fd.begin(), fd.begin() + kReceiveDataAt);
    rebuilt.insert(rebuilt.end(), data.begin(), data.end());
    return {apiFrame(rebuilt, deviation), maskedWordsComment(masked)};
}

bool endsInsidePacket(const ByteView& bytes) {
    const std::vector<ApiFrame> frames = splitFrames(bytes);
    bool open = false;
    Bytes data;
    for (const ApiFrame& f : frames) {
        if (!isTransmitRequest(bytes, f)) {
            open = false;
            continue;
        }
        const Bytes more = radioData(bytes, f);
        if (open) {
            data.insert(data.end(), more.begin(), more.end());
        } else {
            data = more;
        }
        Bytes packet;
        size_t end = 0;
        open = startsInverterPacket(data) && !unframeInverterPacket(data, packet, end);
    }
    return open;
}
