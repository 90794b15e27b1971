#include "sim/sim_replay.h"

#include <cstdio>
#include <set>
#include <utility>

#include "core/crc16.h"
#include "core/firmware_constant_words.h"
#include "core/masked_words.h"
#include "sim/sim_api_frame.h"
#include "sim/sim_inverter_framing.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kNsPerUs = 1000;
constexpr int64_t kNsPerSecond = 1000000000;
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEnd = 0x03;

// Where the radio data begins in the frame data (API id first):
//   10 | frame id | dest64 (8) | dest16 (2) | radius | options | data
//   90 | src64 (8) | src16 (2) | options | data
constexpr uint8_t kTransmitRequest = 0x10;
constexpr uint8_t kReceivePacket = 0x90;
constexpr size_t kTransmitDataAt = 14;
constexpr size_t kReceiveDataAt = 12;

// Answers that carry the frame id of the request they answer, at byte 1:
// AT response, transmit status, remote AT response.
bool carriesFrameId(uint8_t api) {
    return api == 0x88 || api == 0x8B || api == 0x97;
}

size_t dataAt(uint8_t api) {
    return api == kTransmitRequest ? kTransmitDataAt : kReceiveDataAt;
}

bool carriesRadioData(const Bytes& fd) {
    return !fd.empty() && (fd[0] == kTransmitRequest || fd[0] == kReceivePacket) &&
           fd.size() > dataAt(fd[0]);
}

// The frame data of a whole frame 7E | length (2) | frame data | checksum;
// empty when the bytes are no such frame or its checksum is wrong.
Bytes frameDataOf(const Bytes& frame) {
    if (frame.size() < 5 || frame[0] != 0x7E) return {};
    const size_t length = (static_cast<size_t>(frame[1]) << 8) | frame[2];
    if (length + 4 != frame.size()) return {};
    uint8_t sum = 0;
    for (size_t i = 3; i < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    if (sum != 0xFF) return {};
    return Bytes(frame.begin() + 3, frame.end() - 1);
}

bool startsPacket(const Bytes& data) {
    return data.size() >= 2 && data[0] == kDle && (data[1] == 0x01 || data[1] == 0x02);
}

// The inverter packet framed at the start of data (10 01 | packet, 0x10
// doubled | 10 03), taken apart as the site's inverters take their requests
// apart; false when data holds no whole one.
bool unframe(const Bytes& data, Bytes& packet) {
    if (!startsPacket(data)) return false;
    SimPacketDeframer deframer;
    std::vector<Bytes> packets;
    deframer.feed(data.data(), data.size(), packets);
    if (packets.empty()) return false;
    packet = std::move(packets.front());
    return true;
}

Bytes reframe(uint8_t startCode, const Bytes& packet) {
    Bytes out{kDle, startCode};
    for (uint8_t b : packet) {
        out.push_back(b);
        if (b == kDle) out.push_back(kDle);
    }
    out.push_back(kDle);
    out.push_back(kEnd);
    return out;
}

Bytes radioData(const std::vector<Bytes>& frames) {
    Bytes data;
    for (const Bytes& fd : frames)
        if (carriesRadioData(fd))
            data.insert(data.end(), fd.begin() + static_cast<std::ptrdiff_t>(dataAt(fd[0])),
                        fd.end());
    return data;
}

// Whether the frames so far are a whole unit: anything but the first pieces
// of an inverter packet whose end pair has not come yet.
bool wholeUnit(const std::vector<Bytes>& frames) {
    if (frames.empty() || !carriesRadioData(frames[0])) return true;
    const Bytes data = radioData(frames);
    Bytes packet;
    return !startsPacket(data) || unframe(data, packet);
}

std::string hex(const uint8_t* data, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

std::string printable(const Bytes& data) {
    std::string out;
    for (uint8_t c : data) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

// What a unit is matched by, as text (the mismatch message shows it): the
// frame's type and, by type, its destination, AT command and parameter,
// inverter code and words (a masked word as *), or its data.
std::string unitKey(const std::vector<Bytes>& frames, const std::set<unsigned>& masked) {
    if (frames.empty() || frames[0].empty()) return "nothing";
    const Bytes& fd = frames[0];
    char head[64];
    std::snprintf(head, sizeof head, "API frame 0x%02x", fd[0]);
    std::string key = head;
    switch (fd[0]) {
        case 0x08:
        case 0x09:
            if (fd.size() >= 4)
                key += " AT " + printable(Bytes(fd.begin() + 2, fd.begin() + 4)) + " parameter " +
                       hex(fd.data() + 4, fd.size() - 4);
            return key;
        case 0x17:
            if (fd.size() >= 15)
                key += " to " + hex(fd.data() + 2, 10) + " AT " +
                       printable(Bytes(fd.begin() + 13, fd.begin() + 15)) + " parameter " +
                       hex(fd.data() + 15, fd.size() - 15);
            return key;
        case kTransmitRequest:
            break;
        default:
            return key + " " +
                   hex(fd.data() + (fd.size() > 1 ? 2 : 1), fd.size() > 1 ? fd.size() - 2 : 0);
    }
    if (fd.size() < kTransmitDataAt) return key + " (short)";
    key += " to " + hex(fd.data() + 2, 10);
    const Bytes data = radioData(frames);
    Bytes packet;
    if (!unframe(data, packet) || packet.size() < 11)
        return key + " data \"" + printable(data) + "\"";
    char code[48];
    std::snprintf(code, sizeof code, ": inverter code 0x%04x words",
                  static_cast<unsigned>(packet[5] | (packet[6] << 8)));
    key += code;
    const size_t crcAt = packet.size() - 2;
    unsigned index = 0;
    for (size_t at = 9; at + 2 <= crcAt; at += 2, ++index) {
        char word[8];
        std::snprintf(word, sizeof word, " %04x",
                      static_cast<unsigned>(packet[at] | (packet[at + 1] << 8)));
        key += masked.count(index) ? std::string(" *") : std::string(word);
    }
    if (index == 0) key += " -";
    return key;
}

}  // namespace

SimReplay::SimReplay(std::string file, const FirmwareConstants& firmware, int64_t replaySpeed)
    : path(std::move(file)), constants(firmware), speed(replaySpeed) {}

bool SimReplay::load(std::string& error) {
    recording = readPcapngFile(path);
    using Outcome = PcapngRecording::Outcome;
    if (recording.outcome == Outcome::Unreadable ||
        (recording.outcome != Outcome::Whole && recording.packets.empty())) {
        error = recording.reason;
        return false;
    }
    if (recording.outcome != Outcome::Whole)
        std::fprintf(stderr, "sim: replay of %s up to its last whole packet (%zu): %s\n",
                     path.c_str(), recording.packets.size(), recording.reason.c_str());
    split();
    return true;
}

int64_t SimReplay::startSeconds() const {
    if (recording.packets.empty()) return 0;
    return static_cast<int64_t>(recording.packets.front().timestampNs / kNsPerSecond);
}

// Cuts the recording into units: each outbound frame with the inbound frames
// up to the next.
void SimReplay::split() {
    for (size_t i = 0; i < recording.packets.size(); ++i) {
        if (recording.packets[i].direction != Direction::Outbound) {
            (units.empty() ? leading : units.back().answers).push_back(i);
            continue;
        }
        units.push_back(Unit{i, {}});
    }
}

void SimReplay::start(int64_t startUs, const Emit& emit) {
    if (leading.empty()) return;
    const uint64_t first = recording.packets[leading.front()].timestampNs;
    for (size_t i : leading) {
        const int64_t delayNs =
            speed == 0 ? 0 : static_cast<int64_t>(recording.packets[i].timestampNs - first) / speed;
        emit(recording.packets[i].bytes, startUs + delayNs / kNsPerUs);
    }
}

void SimReplay::fail(const std::string& text) {
    stopped = true;
    failureText = "replay of " + path + " ends: " + text;
    std::fprintf(stderr, "sim: %s\n", failureText.c_str());
}

void SimReplay::mapFrameId(const Bytes& recorded, const Bytes& live) {
    if (recorded.size() > 1 && live.size() > 1 && recorded[0] == live[0])
        frameIds[recorded[1]] = live[1];
}

void SimReplay::outbound(const std::vector<uint8_t>& frameData, int64_t t, const Emit& emit) {
    if (stopped) return;
    const size_t number = next + 1;
    if (next >= units.size()) {
        fail("outbound frame " + std::to_string(number) +
             " comes after the last one recorded: got " + unitKey({frameData}, {}));
        return;
    }
    const Unit& recorded = units[next];
    if (recordedPieces.empty()) firstPiece = next;
    recordedPieces.push_back(frameDataOf(recording.packets[recorded.frame].bytes));
    livePieces.push_back(frameData);
    std::set<unsigned> masked;
    for (const MaskedWord& w :
         readMaskedWordsComment(recording.packets[units[firstPiece].frame].comment).words)
        masked.insert(w.index);
    const bool recordedOpen = !wholeUnit(recordedPieces);
    const bool liveOpen = !wholeUnit(livePieces);
    // A piece goes to the same place as the recorded one; what it carries
    // is compared with the whole packet.
    const bool samePlace = recordedPieces.back().size() > 12 && frameData.size() > 12 &&
                           std::equal(frameData.begin() + 2, frameData.begin() + 12,
                                      recordedPieces.back().begin() + 2) &&
                           frameData[0] == recordedPieces.back()[0];
    const std::string want = unitKey(recordedPieces, masked);
    const std::string have = unitKey(livePieces, masked);
    if (recordedOpen != liveOpen || (recordedOpen && !samePlace) ||
        (!recordedOpen && (want != have || recordedPieces.size() != livePieces.size()))) {
        fail("outbound frame " + std::to_string(firstPiece + 1) + " (packet " +
             std::to_string(units[firstPiece].frame + 1) + " of the recording) differs: expected " +
             want + " in " + std::to_string(recordedPieces.size()) + " frames, got " + have +
             " in " + std::to_string(livePieces.size()) + " frames");
        return;
    }
    // The live frame ids and sequence number stand in for the recorded ones.
    mapFrameId(recordedPieces.back(), frameData);
    if (!recordedOpen) {
        Bytes recordedPacket, livePacket;
        if (carriesRadioData(frameData) && unframe(radioData(recordedPieces), recordedPacket) &&
            unframe(radioData(livePieces), livePacket) && recordedPacket.size() > 4 &&
            livePacket.size() > 4)
            sequences[recordedPacket[4] & 0x3F] = livePacket[4] & 0x3F;
        recordedPieces.clear();
        livePieces.clear();
    }
    ++next;
    answer(recorded, t, emit);
}

// The answers of a unit, from the time of its last outbound frame on.  The
// receive packets of one inverter packet are rewritten together (its
// sequence number is in the first, its CRC in the last) and dealt back over
// the same frames.
void SimReplay::answer(const Unit& recorded, int64_t t, const Emit& emit) {
    const uint64_t sentNs = recording.packets[recorded.frame].timestampNs;
    std::vector<Bytes> frames;
    for (size_t i : recorded.answers) frames.push_back(recording.packets[i].bytes);

    for (size_t k = 0; k < frames.size(); ++k) {
        Bytes fd = frameDataOf(frames[k]);
        if (fd.empty()) continue;  // a frame the tool dropped: as it was
        if (carriesFrameId(fd[0]) && fd.size() > 1 && frameIds.count(fd[1]))
            fd[1] = frameIds[fd[1]];
        frames[k] = simApiFrame(fd);
        if (fd[0] != kReceivePacket || fd.size() <= kReceiveDataAt) continue;
        // The frames of this packet: from the same source, until its end pair.
        std::vector<size_t> group{k};
        std::vector<Bytes> datas{fd};
        Bytes data = radioData(datas);
        Bytes packet;
        if (!startsPacket(data)) continue;
        for (size_t j = k + 1; !unframe(data, packet) && j < frames.size(); ++j) {
            const Bytes more = frameDataOf(frames[j]);
            if (more.size() <= kReceiveDataAt || more[0] != kReceivePacket ||
                !std::equal(more.begin() + 1, more.begin() + 11, fd.begin() + 1))
                continue;
            group.push_back(j);
            datas.push_back(more);
            data = radioData(datas);
        }
        if (!unframe(data, packet) || packet.size() < 11) continue;
        const uint8_t seq = packet[4] & 0x3F;
        if (sequences.count(seq))
            packet[4] = static_cast<uint8_t>((packet[4] & 0xC0) | sequences[seq]);
        const size_t crcAt = packet.size() - 2;
        for (const MaskedWord& w :
             readMaskedWordsComment(recording.packets[recorded.answers[k]].comment).words) {
            uint16_t value = 0;
            const size_t at = 9 + 2 * static_cast<size_t>(w.index);
            if (at + 2 > crcAt || !firmwareConstantWordValue(constants, w.name, value)) continue;
            packet[at] = static_cast<uint8_t>(value);
            packet[at + 1] = static_cast<uint8_t>(value >> 8);
        }
        const uint16_t crc = crc16BitByBit(ByteView(packet.data(), static_cast<uint32_t>(crcAt)));
        packet[crcAt] = static_cast<uint8_t>(crc);
        packet[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
        Bytes framed = reframe(data[1], packet);
        size_t taken = 0;
        for (size_t g = 0; g < group.size(); ++g) {
            Bytes rebuilt(datas[g].begin(), datas[g].begin() + kReceiveDataAt);
            const size_t own = datas[g].size() - kReceiveDataAt;
            size_t length = g + 1 == group.size()
                                ? framed.size() - std::min(taken, framed.size())
                                : std::min(own, framed.size() - std::min(taken, framed.size()));
            rebuilt.insert(rebuilt.end(), framed.begin() + static_cast<std::ptrdiff_t>(taken),
                           framed.begin() + static_cast<std::ptrdiff_t>(taken + length));
            taken += length;
            if (rebuilt.size() == kReceiveDataAt) rebuilt.push_back(0);  // bytes outside a packet
            frames[group[g]] = simApiFrame(rebuilt);
        }
    }
    for (size_t k = 0; k < frames.size(); ++k) {
        const uint64_t at = recording.packets[recorded.answers[k]].timestampNs;
        const int64_t delayNs =
            speed == 0 || at < sentNs ? 0 : static_cast<int64_t>(at - sentNs) / speed;
        emit(std::move(frames[k]), t + delayNs / kNsPerUs);
    }
}
