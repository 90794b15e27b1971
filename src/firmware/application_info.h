#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/session.h"
#include "protocol/target.h"

// The application identification the bootloader keeps in its information
// page (0xFFFF), written by presetApplicationInfo.
using ApplicationInfoRecord = std::array<uint8_t, 16>;

ApplicationInfoRecord applicationInfoRecord(uint16_t bootloaderWord, uint32_t pages, uint32_t crc,
                                            uint32_t version, uint32_t time);

// Records pages, CRC and version in the information page unless the
// bootloader already shows that version and CRC.  Fails when the inverter does
// not answer, its bootloader is older than 406, its application is running, or
// any step of writing the page fails; the failure says which and why.
struct PresetResult {
    std::string failure;
    bool recorded() const { return failure.empty(); }
};
PresetResult presetApplicationInfo(Session& session, const Target& target, uint32_t pages,
                                   uint32_t crc, uint32_t version);

constexpr uint16_t kOldestPresetBootloader = 406;
