#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The inverter packet framed at the start of radio data, as the recordings
// read it (the receive stack de-frames byte by byte in PacketDecoder):
//   10 01 (or 10 02) | packet, every 0x10 doubled | 10 03
// 0x10 followed by any other byte is dropped with that byte.

// Whether data begins with a start pair.
bool startsInverterPacket(const std::vector<uint8_t>& data);

// The unframed packet (CRC included) and the offset just past its end pair;
// false when data does not begin with a start pair or holds no end pair.
bool unframeInverterPacket(const std::vector<uint8_t>& data, std::vector<uint8_t>& packet,
                           size_t& end);

// The packet framed again with the start code it had (0x01 or 0x02).
std::vector<uint8_t> reframeInverterPacket(uint8_t startCode, const std::vector<uint8_t>& packet);
