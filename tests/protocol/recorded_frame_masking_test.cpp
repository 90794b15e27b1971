// What a recording keeps of a frame: the inverter packet's security code and
// every word equal to a firmware constant as zeros, the CRC and checksums
// right again, and a comment naming what was masked.
#include "protocol/recorded_frame_masking.h"

#include <gtest/gtest.h>

#include "core/crc16.h"
#include "core/firmware_constants.h"
#include "core/masked_words.h"
#include "link/tx_frame.h"
#include "protocol/inverter_packet_unframing.h"
#include "protocol/inverter_request.h"

namespace {

using Bytes = std::vector<uint8_t>;

const RadioAddress kTurbine{};

// The transmit frames of a request with the given words and security level.
Bytes transmitFrames(std::initializer_list<uint32_t> words, int level) {
    InverterRequest request;
    buildRequest(request, 0x8108, kServiceApplication, 12, 101, words);
    SecurityState security;
    security.level = level;
    security.challengeA = 0x1234;
    security.mask = 0x5A3C;
    const ByteView wire = request.wireForm(security);
    TxFrame frames;
    frames.buildTransmitFrames(0x10, 16, kTurbine, wire);
    return Bytes(frames.data, frames.data + frames.length);
}

// The inverter packet the recorded frames carry, put together again.
Bytes packetOf(const std::vector<RecordedFrame>& frames) {
    Bytes data;
    for (const RecordedFrame& f : frames) {
        uint8_t sum = 0;
        for (size_t i = 3; i < f.bytes.size(); ++i) sum = static_cast<uint8_t>(sum + f.bytes[i]);
        EXPECT_EQ(sum, 0xFF) << "checksum of a recorded frame";
        data.insert(data.end(), f.bytes.begin() + 17, f.bytes.end() - 1);
    }
    Bytes packet;
    size_t end = 0;
    EXPECT_TRUE(unframeInverterPacket(data, packet, end));
    return packet;
}

uint16_t word(const Bytes& p, size_t at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}

TEST(RecordedFrameMasking, ZerosTheSecretsOfAPacketAndNamesThem) {
    const FirmwareConstants c = defaultFirmwareConstants();
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> words;
        int level;
        std::string comment;
    };
    const Case cases[] = {
        {"nothing secret", {1, 2}, 0, ""},
        {"a guard word", {c.bootEntryGuard, 7}, 0, "masked: word 0 BOOT_ENTRY_GUARD"},
        {"a security code", {3}, 2, "masked: security code"},
        // 36 words do not fit one frame: the code is in the first, the CRC in the last.
        {"a long packet",
         {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
          19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, c.spRecordGuard},
         2,
         "masked: security code, word 35 SP_RECORD_GUARD"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes sent = transmitFrames(k.words, k.level);
        EXPECT_FALSE(endsInsidePacket(ByteView(sent.data(), static_cast<uint32_t>(sent.size()))));
        const std::vector<RecordedFrame> kept =
            maskSentFrames(ByteView(sent.data(), static_cast<uint32_t>(sent.size())), c);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept[0].comment, k.comment);
        const Bytes packet = packetOf(kept);
        ASSERT_GE(packet.size(), 11u);
        const size_t crcAt = packet.size() - 2;
        EXPECT_EQ(crc16BitByBit(ByteView(packet.data(), static_cast<uint32_t>(crcAt))),
                  word(packet, crcAt));
        EXPECT_EQ(word(packet, 7), 0);
        size_t at = 9;
        for (uint32_t w : k.words) {
            const bool secret = firmwareConstantName(c, w) != nullptr;
            EXPECT_EQ(word(packet, at), secret ? 0 : w) << "word at " << at;
            at += 2;
        }
        if (k.comment.empty()) {
            Bytes whole;
            for (const RecordedFrame& f : kept)
                whole.insert(whole.end(), f.bytes.begin(), f.bytes.end());
            EXPECT_EQ(whole, sent);
        }
    }
}

TEST(RecordedFrameMasking, TheFirstPieceOfALongPacketLeavesItOpen) {
    const Bytes sent =
        transmitFrames({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                        17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
                       2);
    const size_t first = 4 + ((static_cast<size_t>(sent[1]) << 8) | sent[2]);
    ASSERT_LT(first, sent.size());
    EXPECT_TRUE(endsInsidePacket(ByteView(sent.data(), static_cast<uint32_t>(first))));
}

TEST(RecordedFrameMasking, AReceivedFrameWithAWrongChecksumStaysWrong) {
    const FirmwareConstants c = defaultFirmwareConstants();
    // 90 | src64 | src16 | options | reply packet with the entry confirmation
    Bytes packet{101,
                 0,
                 0,
                 10,
                 0x80 | 12,
                 0x08,
                 0x81,
                 0,
                 0,
                 static_cast<uint8_t>(c.bootEntryConfirm),
                 static_cast<uint8_t>(c.bootEntryConfirm >> 8)};
    const uint16_t crc =
        crc16BitByBit(ByteView(packet.data(), static_cast<uint32_t>(packet.size())));
    packet.push_back(static_cast<uint8_t>(crc));
    packet.push_back(static_cast<uint8_t>(crc >> 8));
    Bytes fd{0x90, 0, 0x13, 0xa2, 0, 0x40, 0, 1, 1, 0x10, 1, 0};
    const Bytes framed = reframeInverterPacket(0x01, packet);
    fd.insert(fd.end(), framed.begin(), framed.end());
    for (uint8_t off : {0, 5}) {
        Bytes frame{0x7E, static_cast<uint8_t>(fd.size() >> 8), static_cast<uint8_t>(fd.size())};
        uint8_t sum = 0;
        for (uint8_t b : fd) sum = static_cast<uint8_t>(sum + b);
        frame.insert(frame.end(), fd.begin(), fd.end());
        frame.push_back(static_cast<uint8_t>((0xFF - sum) ^ off));
        const RecordedFrame kept =
            maskReceivedFrame(ByteView(frame.data(), static_cast<uint32_t>(frame.size())), c);
        EXPECT_EQ(kept.comment, "masked: word 0 BOOT_ENTRY_CONFIRM");
        uint8_t keptSum = 0;
        for (size_t i = 3; i + 1 < kept.bytes.size(); ++i)
            keptSum = static_cast<uint8_t>(keptSum + kept.bytes[i]);
        EXPECT_EQ(kept.bytes.back() ^ static_cast<uint8_t>(0xFF - keptSum), off);
        EXPECT_EQ(readMaskedWordsComment(kept.comment),
                  (MaskedWords{false, {MaskedWord{0, "BOOT_ENTRY_CONFIRM"}}}));
    }
}

}  // namespace
