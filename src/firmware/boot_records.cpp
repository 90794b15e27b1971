#include "firmware/boot_records.h"

#include <string>

#include "core/firmware_constants.h"

RecordValue answerWords(const FirmwareConstants& constants, const ByteView& payload) {
    RecordEntries words;
    for (uint32_t i = 0; i + 1 < payload.length; i += 2) {
        const uint32_t word = payload[i] | (payload[i + 1] << 8);
        if (const char* name = firmwareConstantName(constants, word)) {
            words.push_back({{"value", nullptr}, {"constant", std::string(name)}});
        } else {
            words.push_back({{"value", static_cast<int64_t>(word)}, {"constant", nullptr}});
        }
    }
    return words;
}
