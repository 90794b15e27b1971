#include "link/radio_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kTurbinePrefix[] = "TURBINE-";
// The device type a node record lacks (link/node_record.cpp).
constexpr uint32_t kUnknownDeviceType = 0xFFFFFFFF;

std::string hexText(const ByteView& bytes) {
    std::string text;
    char two[3];
    for (uint32_t i = 0; i < bytes.length; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes.data[i]);
        text += two;
    }
    return text;
}

RecordValue statusText(uint8_t status) {
    switch (status) {
        case 0:
            return std::string("OK");
        case 1:
            return std::string("ERR");
        case 2:
            return std::string("InvCmd");
        case 3:
            return std::string("InvArg");
        default:
            return nullptr;
    }
}

// NI answers its node identifier, a text; other short answers are numbers,
// most significant byte first.
RecordValue atValue(const char* parameter, const ByteView& data) {
    if (std::strcmp(parameter, "NI") == 0) {
        std::string name;
        for (uint32_t i = 0; i < data.length && data.data[i] != 0; ++i)
            name += static_cast<char>(data.data[i]);
        return name;
    }
    if (data.length == 0 || data.length > 4) return nullptr;
    int64_t value = 0;
    for (uint32_t i = 0; i < data.length; ++i) value = (value << 8) | data.data[i];
    return value;
}

}  // namespace

uint32_t nodeTurbineNumber(const char* name) {
    const size_t prefix = sizeof kTurbinePrefix - 1;
    if (std::strncmp(name, kTurbinePrefix, prefix) != 0) return 0;
    const char* digits = name + prefix;
    if (*digits < '1' || *digits > '9' || std::strlen(digits) > 7) return 0;
    char* end = nullptr;
    const unsigned long number = std::strtoul(digits, &end, 10);
    return *end == 0 ? static_cast<uint32_t>(number) : 0;
}

Record nodeRecord(const char* command, uint32_t turbine, uint32_t serialHigh, uint32_t serialLow,
                  uint16_t networkAddress, const char* name, uint32_t deviceType) {
    char ieee[24];
    std::snprintf(ieee, sizeof ieee, "%08x-%08x", serialHigh, serialLow);
    const uint32_t node = nodeTurbineNumber(name);
    return Record{command,
                  turbine,
                  {{"node", node ? RecordValue(int64_t{node}) : RecordValue(nullptr)},
                   {"name", std::string(name)},
                   {"ieee_address", std::string(ieee)},
                   {"network_address", static_cast<int64_t>(networkAddress)},
                   {"device_type", deviceType == kUnknownDeviceType
                                       ? RecordValue(nullptr)
                                       : RecordValue(static_cast<int64_t>(deviceType))}}};
}

RecordValue atAnswerValue(const AtAnswer& answer) {
    return answer.ok() ? atValue(answer.parameter, answer.dataView()) : RecordValue(nullptr);
}

Record atAnswerRecord(const char* command, uint32_t turbine, const char* module,
                      const AtAnswer& answer) {
    const RecordValue status =
        answer.status ? RecordValue(static_cast<int64_t>(*answer.status)) : RecordValue(nullptr);
    return Record{command,
                  turbine,
                  {{"module", std::string(module)},
                   {"parameter", std::string(answer.parameter)},
                   {"status", status},
                   {"status_text", answer.status ? statusText(*answer.status) : nullptr},
                   {"data_hex", hexText(answer.dataView())},
                   {"value", atAnswerValue(answer)}}};
}
