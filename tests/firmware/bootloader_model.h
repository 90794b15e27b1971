#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "support/scripted_inverter_site.h"

// A bootloader's page buffer and flash as the tests need them: it takes
// buffer writes and fills (offsets in words, fill length in words, every
// filled byte the pattern's low byte), answers reads (length in bytes), the
// buffer CRC and loads, and stores the buffer when the CRC given is its own.
struct BootloaderModel {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(512, 0xFF);
    std::map<uint16_t, std::vector<uint8_t>> flash;
    int wrongCrcAnswers = 0;  // the next buffer-CRC answers are off by one
    bool refuseStores = false;
    FakeReply status = FakeReply::words({0x0C0F, 412});  // answer to the boot query

    FakeReply answer(const SeenRequest& request);
};
