#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "link/protocol_layer.h"
#include "protocol/reply_match.h"

// Inverter packet, little-endian, 11 bytes at least:
//   0 address (3) | 3 service | 4 seq (bits 0-5) + kind (bits 6-7) | 5 code (2) |
//   7 security code (2) | 9 payload (n) | 9+n CRC-16/ARC of bytes 0..8+n (2, low first)
// Framing, both directions: 10 01 (or 10 02 on receive) ... 10 03, every 0x10
// inside doubled; 0x10 followed by any other byte is dropped with that byte.
constexpr uint32_t kPacketHeaderSize = 9;
constexpr uint32_t kMinimumPacketSize = 11;
constexpr uint8_t kFrameEscape = 0x10;
constexpr uint8_t kFrameStart = 0x01;
constexpr uint8_t kFrameStartAlternate = 0x02;
constexpr uint8_t kFrameEnd = 0x03;
constexpr uint32_t kKindMask = 0xC0;
constexpr uint32_t kKindReply = 0x80;

// Interface s: inverter packets framed 10 01 ... 10 03 with every 0x10 doubled.
// Collects radio data until an end pair and hands the whole buffer up.
class FramedPacketInterface : public LayerBase {
  public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    ByteBuffer buffer;
};

// Value handed to the record printers: the replying turbine and its payload.
struct InverterReply {
    uint32_t address = 0;
    ByteView payload;
};

// An answer as a result keeps it: the replying turbine, the reply's code and
// a copy of the payload.  The decoder's buffers are reused by the next
// exchange, so a reply that a command reads after another request went out
// must be one of these, not a view into them.
struct OwnedReply {
    uint32_t address = 0;
    uint32_t code = 0;
    std::vector<uint8_t> bytes;

    ByteView payload() const { return ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    // Valid as long as this reply lives and is not changed.
    InverterReply view() const { return InverterReply{address, payload()}; }
};

// A text message's answer as a result keeps it: the line without its end and
// the binary block that followed it (empty when none came whole).
struct TextReply {
    std::string line;
    std::vector<uint8_t> block;

    ByteView blockView() const {
        return ByteView(block.data(), static_cast<uint32_t>(block.size()));
    }
};

// De-frames one packet, checks length and CRC, and keeps it when it answers
// the request in flight (see ReplyMatcher); only then does it signal the
// reply.  Without a request in flight every valid packet is kept and signals.
class PacketDecoder : public LayerBase {
  public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    // Bytes 9 .. length-3 of the packet; empty when it holds no whole packet.
    ByteView payload() const;
    // A copy of the packet kept last, for a result to own.
    OwnedReply reply() const;
    uint32_t code() const { return code_; }
    uint32_t kind() const { return kind_; }
    uint32_t sequence() const { return sequence_; }
    uint32_t address() const { return address_; }
    uint32_t packetsReceived() const { return packetsReceived_; }
    // Whether an answer to the request in flight is held since the last reset.
    bool answered() const { return answered_; }
    bool hasCandidate() const { return candidate.length != 0; }
    // Takes the held-back candidate as the answer (see SequenceEcho).
    void adoptCandidate();

    // The packet kept last, with its CRC.
    ByteBuffer packet;
    // The packet being de-framed; kept only once it proves valid and ours.
    ByteBuffer incoming;
    // A reply that matched all but a sequence number of unknown meaning.
    ByteBuffer candidate;
    ReplyMatcher matcher;
    uint32_t packetsReceived_ = 0;
    uint32_t code_ = 0;
    uint32_t sequence_ = 0;
    uint32_t kind_ = 0;
    uint32_t address_ = 0;
    // The run's verbosity (the session's); the reports of dropped packets
    // appear only with it.
    const uint32_t* verbosity = nullptr;

  private:
    void decodePacket(const ByteView& raw);
    void keep(const ByteBuffer& from, const ReplyHeader& header);
    void reportShort();
    void reportBadCrc(uint16_t computed, uint16_t received);
    void reportStale(const ReplyHeader& header);
    bool answered_ = false;
};

// Interface a: text lines; a line beginning with a capital letter is followed
// by a binary block: a length byte, that many bytes, and their XOR as check byte.
class TextLineInterface : public LayerBase {
  public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    ByteBuffer buffer;
    bool binaryMode = false;
    // A block length of 0 is a valid block, so whether the length byte has
    // been read is kept apart from its value.
    bool lengthRead = false;
    uint32_t blockLength = 0;
    uint32_t remaining = 0;
    uint32_t check = 0;

  private:
    uint32_t receiveBlock(const ByteView& data);
    void backToText();
};

// The last text message: its line (zero-terminated) and its block.
class TextReplyDecoder : public LayerBase {
  public:
    TextReplyDecoder();
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    const char* line() const { return line_.text(); }
    ByteView block() const { return block_.view(); }
    // A copy of both, for a result to own.
    TextReply reply() const;

    ByteBuffer line_;
    ByteBuffer block_;
};

// " (%d) " with the count, " %02x," per byte, a line end after every 16 bytes
// and at the end.
void hexDump(const ByteView& bytes, std::FILE* out = stdout);
