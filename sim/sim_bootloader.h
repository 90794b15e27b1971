#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/firmware_constants.h"
#include "sim/sim_options.h"
#include "sim/sim_request.h"

// The inverter's bootloader side: application/bootloader state, a one-page
// flash buffer, flash pages, page CRCs, the information page, halt and reset.
// Answers the boot codes 0x8100-0x810C and the buffer codes 0x8201-0x8206;
// guard words and confirmations come from the firmware constant settings.
class SimBootloader {
  public:
    explicit SimBootloader(const SimOptions& options);

    // True when the code is a bootloader or flash-buffer request.
    bool handle(const SimRequest& request, SimReply& reply);

    bool applicationRunning() const { return state == 17; }
    // Flash contents of page n (512 bytes, 0xFF when never written).
    std::vector<uint8_t> page(uint32_t n) const;
    uint32_t storedPageCount() const { return static_cast<uint32_t>(flash.size()); }

    uint16_t state = 17;                             // 17 while the application runs
    std::vector<uint8_t> buffer;                     // 512 bytes
    std::map<uint32_t, std::vector<uint8_t>> flash;  // page number -> 512 bytes
    int forcedCrcMismatches = 0;  // next buffer-CRC answers that are deliberately wrong

    // The application identification as the bootloader last recorded it, from
    // the program-info request or from a valid record stored into page 0xFFFF.
    uint16_t recordedPages = 0;
    uint16_t recordedVersion = 0;
    uint16_t recordedCrc = 0;
    uint32_t recordedTime = 0;
    bool halted = false;
    bool applicationCleared = false;  // a reset then stays in the bootloader

    static constexpr uint16_t kBootloaderWord = 412;  // bootloader version
    static constexpr uint32_t kPageBytes = 512;
    static constexpr uint32_t kFlashPages = 1024;  // application flash, pages 0..1023
    static constexpr uint32_t kInformationPage = 0xFFFF;

  private:
    void query(const SimRequest& request, SimReply& reply);
    void statusReply(uint16_t stateWord, SimReply& reply) const;
    void storeBuffer(uint32_t pageNumber);
    uint16_t bufferCrc() const;
    FirmwareConstants constants;
};
