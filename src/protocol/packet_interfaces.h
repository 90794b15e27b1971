#pragma once
#include <cstdint>

#include "core/byte_buffer.h"
#include "link/protocol_layer.h"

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

// De-frames one packet, checks length and CRC, records it and signals the reply.
class PacketDecoder : public LayerBase {
public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    ByteView payload() const;
    InverterReply reply() const;
    uint32_t code() const { return code_; }
    uint32_t kind() const { return kind_; }
    uint32_t sequence() const { return sequence_; }
    uint32_t address() const { return address_; }
    uint32_t packetsReceived() const { return packetsReceived_; }

    ByteBuffer packet;
    uint32_t packetsReceived_ = 0;
    uint32_t code_ = 0;
    uint32_t sequence_ = 0;
    uint32_t kind_ = 0;
    uint32_t address_ = 0;
};

// Interface a: text lines, a line beginning with a capital letter followed by
// a length-prefixed binary block and an XOR check byte.
class TextLineInterface : public LayerBase {
public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    ByteBuffer buffer;
    bool binaryMode = false;
    uint32_t blockLength = 0;
    uint32_t remaining = 0;
    uint32_t check = 0;
};

// The last text message: its line (zero-terminated) and its block.
class TextReplyDecoder : public LayerBase {
public:
    void receive(const ByteView& data) override;
    bool reset() override;
    void control(int signal) override;
    bool isDisposable() override { return false; }

    const char* line() const { return line_.text(); }
    ByteView block() const { return block_.view(); }

    ByteBuffer line_;
    ByteBuffer block_;
};

FramedPacketInterface& framedPacketInterface();
PacketDecoder& packetDecoder();
TextLineInterface& textLineInterface();
TextReplyDecoder& textReplyDecoder();

// 'a' selects the text interface, 's' the framed packet interface, as the
// dispatcher's pending upper layer; any other letter changes nothing.
bool selectInterface(char letter);

// " (%d) " with the count, " %02x," per byte, a line end after every 16 bytes
// and at the end.
void hexDump(const ByteView& bytes);
