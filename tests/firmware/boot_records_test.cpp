#include "firmware/boot_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/firmware_constants.h"

namespace {

// Low byte first; a word equal to a firmware constant goes by its name with
// no value, a lone last byte is no word.
TEST(BootRecords, AnswerWordsNameTheConstantsAndDropALoneByte) {
    const FirmwareConstants constants = defaultFirmwareConstants();
    const uint16_t confirm = constants.bootEntryConfirm;
    const std::vector<uint8_t> payload = {static_cast<uint8_t>(confirm & 0xFF),
                                          static_cast<uint8_t>(confirm >> 8), 0x9c, 0x01, 0x07};
    const RecordValue words = answerWords(constants, ByteView(payload.data(), 5));
    EXPECT_EQ(words, RecordValue(RecordEntries{
                         {{"value", nullptr}, {"constant", std::string("BOOT_ENTRY_CONFIRM")}},
                         {{"value", int64_t{412}}, {"constant", nullptr}},
                     }));
}

}  // namespace
