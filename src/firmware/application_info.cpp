#include "firmware/application_info.h"

#include <string>
#include <utility>

#include "core/byte_reader.h"
#include "core/crc16.h"
#include "firmware/boot_requests.h"
#include "firmware/buffer_requests.h"
#include "link/link.h"
#include "protocol/boot_query.h"
#include "protocol/packet_interfaces.h"

namespace {

// The bootloader checks this word in the record; its meaning lies in the firmware.
constexpr uint16_t kRecordConstant = 1000;
constexpr uint32_t kPageWords = kFlashPageBytes / 2;

// Status answer of the boot query, as far as it is read here (little-endian):
//   0 state word | 2 bootloader word | ... | 18 recorded version | ... | 24 recorded CRC
constexpr uint32_t kStatusBytesRead = 26;

void putWord(ApplicationInfoRecord& record, uint32_t at, uint16_t value) {
    record[at] = static_cast<uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Information record, 16 bytes, little-endian:
//    0 bootloader word (2) |  2 1000 (2) | 4 version low 8 bits | 5 0 |
//    6 pages low 8 bits    |  7 0        | 8 application CRC (2) |
//   10 time in seconds since 1970 (4)    | 14 CRC-16 of bytes 0-13 (2)
ApplicationInfoRecord applicationInfoRecord(uint16_t bootloaderWord, uint32_t pages, uint32_t crc,
                                            uint32_t version, uint32_t time) {
    ApplicationInfoRecord record{};
    putWord(record, 0, bootloaderWord);
    putWord(record, 2, kRecordConstant);
    record[4] = static_cast<uint8_t>(version & 0xFF);
    record[5] = 0;
    record[6] = static_cast<uint8_t>(pages & 0xFF);
    record[7] = 0;
    putWord(record, 8, static_cast<uint16_t>(crc & 0xFFFF));
    putWord(record, 10, static_cast<uint16_t>(time & 0xFFFF));
    putWord(record, 12, static_cast<uint16_t>(time >> 16));
    Crc16 check;
    check.update(ByteView(record.data(), 14));
    putWord(record, 14, check.value());
    return record;
}

namespace {

PresetResult failedStep(const char* step, const ExchangeResult& result) {
    PresetResult failed;
    failed.failure = std::string(step) + " failed";
    const std::string why = exchangeFailureReason(result);
    if (!why.empty()) failed.failure += ": " + why;
    return failed;
}

PresetResult refused(std::string why) {
    PresetResult failed;
    failed.failure = std::move(why);
    return failed;
}

}  // namespace

PresetResult presetApplicationInfo(Session& session, const Target& target, uint32_t pages,
                                   uint32_t crc, uint32_t version) {
    const uint32_t now = static_cast<uint32_t>(session.link.clock().calendarSeconds());
    const BootQueryAnswer check = bootCheck(session, target);
    if (!check.result) return failedStep("the boot status query", check.result);
    if (check.word == 0) return refused("the boot status query answered state 0");

    // A status too short to hold the words below is not one we can judge by.
    const ByteView status = check.result.reply.payload();
    if (status.length < kStatusBytesRead) {
        return failedStep("the boot status query", tooShort(check.result, kStatusBytesRead));
    }
    ByteReader reader(status);
    const uint16_t state = reader.readWord16();
    const uint16_t bootloaderWord = reader.readWord16();
    reader.skip(14);
    const uint16_t recordedVersion = reader.readWord16();
    reader.skip(4);
    const uint16_t recordedCrc = reader.readWord16();

    if (bootloaderWord < kOldestPresetBootloader) {
        return refused("the bootloader (" + std::to_string(bootloaderWord) + ") is older than " +
                       std::to_string(kOldestPresetBootloader) +
                       " and keeps no application record");
    }
    if (recordedVersion == version && recordedCrc == crc) return PresetResult{};
    if (state == kApplicationRunningState) {
        return refused("the application is running: enter the bootloader first (boot enter)");
    }

    const ApplicationInfoRecord record =
        applicationInfoRecord(bootloaderWord, pages, crc, version, now);
    ExchangeResult step = bootInit(session, target);
    if (!step) return failedStep("boot init", step);
    if (!(step = bufferFill(session, target, 0, kPageWords, 0)))
        return failedStep("clearing the page buffer", step);
    if (!(step = bufferWrite(session, target, 0,
                             ByteView(record.data(), static_cast<uint32_t>(record.size())))))
        return failedStep("writing the record", step);
    int32_t recordCrc = -1;
    if (!(step = bufferCrc(session, target, recordCrc))) return failedStep("the buffer CRC", step);
    if (!(step = bufferStore(session, target, kInformationPage, static_cast<uint32_t>(recordCrc))))
        return failedStep("storing the information page", step);
    return PresetResult{};
}
