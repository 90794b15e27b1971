#include "protocol/inverter_packet_unframing.h"

namespace {
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEnd = 0x03;
}  // namespace

bool startsInverterPacket(const std::vector<uint8_t>& data) {
    return data.size() >= 2 && data[0] == kDle && (data[1] == 0x01 || data[1] == 0x02);
}

bool unframeInverterPacket(const std::vector<uint8_t>& data, std::vector<uint8_t>& packet,
                           size_t& end) {
    if (!startsInverterPacket(data)) return false;
    packet.clear();
    for (size_t i = 2; i < data.size(); ++i) {
        if (data[i] != kDle) {
            packet.push_back(data[i]);
            continue;
        }
        if (i + 1 >= data.size()) return false;
        const uint8_t next = data[++i];
        if (next == kEnd) {
            end = i + 1;
            return true;
        }
        if (next == kDle) packet.push_back(kDle);
    }
    return false;
}

std::vector<uint8_t> reframeInverterPacket(uint8_t startCode, const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> out{kDle, startCode};
    for (uint8_t b : packet) {
        out.push_back(b);
        if (b == kDle) out.push_back(kDle);
    }
    out.push_back(kDle);
    out.push_back(kEnd);
    return out;
}
