#pragma once
#include <cstdint>

// Addressing forms of the bootloader requests (all built on bootRequest).
enum class BootForm {
    Bootloader,  // service 0xBB, address 0xFFFFBB
    Target,      // service 10, address targetTurbine
};
constexpr uint8_t kServiceBootloader = 0xBB;
constexpr uint32_t kBootloaderAddress = 0xFFFFBB;
constexpr uint16_t kBootQueryCode = 33032;  // 0x8108
constexpr uint16_t kApplicationRunningState = 17;

// First payload word of the last reply when its code is `code`, else -1.
int32_t bootReplyWord(uint16_t code);
// The boot query (0x8108) with one data word: 0 when the transaction fails,
// otherwise bootReplyWord(0x8108).
int32_t bootQuery(BootForm form, uint16_t word);
// Target form with word 0; true when the answer is 17 (application running).
bool applicationRunning();
