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
    const RecordValue words = answerWords(decodeBootAnswer(constants, ByteView(payload.data(), 5)));
    EXPECT_EQ(words, RecordValue(RecordEntries{
                         {{"value", nullptr}, {"constant", std::string("BOOT_ENTRY_CONFIRM")}},
                         {{"value", int64_t{412}}, {"constant", nullptr}},
                     }));
}

// Both text forms of one decoded answer: the words form leaves out a lone last
// byte, the bytes form shows it; a constant is its name in either.
TEST(BootAnswerText, WordsAndBytesFormsOfOneAnswer) {
    const FirmwareConstants constants = defaultFirmwareConstants();
    const uint16_t confirm = constants.bootEntryConfirm;
    const struct {
        std::vector<uint8_t> payload;
        const char* words;
        const char* bytes;
    } cases[] = {
        {{static_cast<uint8_t>(confirm & 0xFF), static_cast<uint8_t>(confirm >> 8), 0x9c, 0x01,
          0x07},
         " BOOT_ENTRY_CONFIRM, 412,\n",
         "<BOOT_ENTRY_CONFIRM>9c0107\n"},
        {{0x00, 0x04}, " 1024,\n", "0004\n"},
        {{0xab}, "\n", "ab\n"},
        {{}, "\n", "\n"},
    };
    for (const auto& c : cases) {
        const BootAnswer answer = decodeBootAnswer(
            constants, ByteView(c.payload.data(), static_cast<uint32_t>(c.payload.size())));
        EXPECT_EQ(bootAnswerWordsText(answer), c.words) << c.bytes;
        EXPECT_EQ(bootAnswerBytesText(answer), c.bytes) << c.bytes;
    }
}

}  // namespace
