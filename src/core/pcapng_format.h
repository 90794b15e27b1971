#pragma once
#include <cstdint>

// The pcapng blocks and options a recording of the radio traffic is made of,
// shared by the writer and the reader.  Every block:
//   block type (4) | block total length L (4) | body | block total length L (4)
// L counts the whole block and is a multiple of 4.  An option inside a body:
//   option code (2) | value length n (2) | value, padded with zeros to a multiple of 4
// and a list of options ends with opt_endofopt (code 0, length 0).  Numbers are
// in the byte order of the section, which its header's magic tells.

namespace pcapng {

constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;  // the same in either byte order
constexpr uint32_t kInterfaceDescriptionBlock = 0x00000001;
constexpr uint32_t kEnhancedPacketBlock = 0x00000006;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;

constexpr uint16_t kEndOfOptions = 0;
constexpr uint16_t kComment = 1;          // any block: UTF-8 text, no terminator
constexpr uint16_t kUserApplication = 4;  // section header: the program that wrote it
constexpr uint16_t kInterfaceName = 2;
constexpr uint16_t kTimeResolution = 9;  // 1 byte: bit 7 clear, 10^-n s; set, 2^-n s
constexpr uint16_t kPacketFlags = 2;     // 4 bytes: bits 0-1 the direction

// USER0: a link type left to private use, so no dissector Wireshark ships
// claims our API frames; docs/wireshark/turbinectl.lua decodes them.
constexpr uint16_t kLinkTypeUser0 = 147;

// Fixed parts of the bodies, without type and lengths.
//   section header:  magic (4) | major 1 (2) | minor 0 (2) | section length, -1 unknown (8)
//   interface:       link type (2) | reserved (2) | snapshot length, 0 = none (4)
//   enhanced packet: interface id (4) | time high (4) | time low (4) | captured length (4) |
//                    original length (4) | packet data, padded to a multiple of 4
constexpr uint32_t kBlockFraming = 12;  // type and the two lengths
constexpr uint32_t kSectionHeaderFixed = 16;
constexpr uint32_t kInterfaceFixed = 8;
constexpr uint32_t kPacketFixed = 20;

// The longest block either side takes.  An API frame is at most 64 KiB; the
// bound keeps a length field read from a damaged file from making the reader
// hold gigabytes before it finds the file ends earlier.
constexpr uint32_t kLargestBlock = 16u << 20;

}  // namespace pcapng

// Which way a frame crossed the serial line: from the radio module to us, or
// from us to it (epb_flags bits 0-1: 01 inbound, 10 outbound).
enum class Direction : uint8_t { Inbound = 1, Outbound = 2 };
