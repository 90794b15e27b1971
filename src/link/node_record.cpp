#include "link/node_record.h"

#include "core/byte_reader.h"

namespace {

constexpr uint32_t kNameKept = 23;
constexpr uint32_t kUnknownDeviceType = 0xFFFFFFFF;

bool readBig(ByteReader& reader, uint32_t count, uint32_t& value) {
    if (reader.remaining() < count) return false;
    value = 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | reader.readByte();
    return true;
}

// The node identifier up to its 0 byte, at most 23 characters kept.  False
// when the text has no 0 byte or nothing follows it (a cut-short record).
bool readName(ByteReader& reader, char (&name)[kNameKept + 1]) {
    uint32_t kept = 0;
    for (;;) {
        if (reader.atEnd()) return false;
        uint8_t c = reader.readByte();
        if (c == 0) break;
        if (kept < kNameKept) name[kept++] = static_cast<char>(c);
    }
    name[kept] = 0;
    return !reader.atEnd();
}

// After the name: parent address, device type, status, profile and
// manufacturer (8 bytes), then the optional 4-byte device type identifier.  A
// value cut short is reported as unknown rather than guessed from a fragment.
uint32_t readDeviceType(ByteReader& reader) {
    reader.skip(8);
    uint32_t deviceType;
    return readBig(reader, 4, deviceType) ? deviceType : kUnknownDeviceType;
}

}  // namespace

// ND answer after the frame identifier:
//   'N' 'D' | status (1) | network (2) | serial high (4) | serial low (4) | name ... 00 |
//   parent (2) | device type (1) | status (1) | profile (2) | manufacturer (2) | [type id (4)]
bool readNodeDiscoveryRecord(const ByteView& response, NodeListener& listener) {
    ByteReader reader(response);
    if (reader.remaining() < 3) return false;
    uint8_t first = reader.readByte();
    uint8_t second = reader.readByte();
    uint8_t status = reader.readByte();
    if ((first | 0x20) != 'n' || (second | 0x20) != 'd' || status != 0) return false;
    uint32_t network, serialHigh, serialLow;
    if (!readBig(reader, 2, network) || !readBig(reader, 4, serialHigh) ||
        !readBig(reader, 4, serialLow)) {
        return false;
    }
    char name[kNameKept + 1];
    if (!readName(reader, name)) return false;
    uint32_t deviceType = readDeviceType(reader);
    listener.onNode(serialHigh, serialLow, static_cast<uint16_t>(network), name, deviceType);
    return true;
}

// 0x95 after the API identifier:
//   source 64 (8) | source 16 (2) | options (1) | remote 16 (2) | remote 64 (8) | name ... 00 |
//   parent (2) | device type (1) | event (1) | profile (2) | manufacturer (2) | [type id (4)]
bool readNodeIdentificationRecord(const ByteView& frame, NodeListener& listener) {
    ByteReader reader(frame);
    uint32_t serialHigh, serialLow, network;
    if (!readBig(reader, 4, serialHigh) || !readBig(reader, 4, serialLow) ||
        !readBig(reader, 2, network)) {
        return false;
    }
    if (reader.remaining() < 11) return false;
    reader.skip(11);
    char name[kNameKept + 1];
    if (!readName(reader, name)) return false;
    uint32_t deviceType = readDeviceType(reader);
    listener.onNode(serialHigh, serialLow, static_cast<uint16_t>(network), name, deviceType);
    return true;
}
