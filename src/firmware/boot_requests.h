#pragma once
#include <cstdint>

// The bootloader requests (codes 0x8100-0x810C), all built on bootRequest.
// Each takes the next sequence number.  Unless noted, a false, 0 or negative
// result means the transaction failed or the answer was not the expected one;
// nothing is printed here.  After a successful request the answer stays in
// packetDecoder() for the caller to print.

constexpr uint16_t kBootInitCode = 0x8100;
constexpr uint16_t kBootPageCrcCode = 0x8105;
constexpr uint16_t kBootProgramInfoCode = 0x8106;
constexpr uint16_t kBootResetCode = 0x8107;
constexpr uint16_t kBootHaltCode = 0x8109;
constexpr uint16_t kBootClearAppCode = 0x810C;

// Answer words that confirm a halt and a reset.
constexpr int32_t kHaltConfirm = 3;
constexpr int32_t kResetConfirm = 4;

bool bootInit();
// CRC over `count` flash pages from page `first`; -1 on failure or when the
// answer's echo of first and count is not ours.
int32_t bootPageCrc(uint32_t first, uint32_t count);
// The same from page 0, read from the answer's first word.
int32_t bootPageCrc(uint32_t count);
// Records the application's identification with the current time.
bool bootProgramInfo(uint32_t pages, uint32_t crc, uint32_t version);
// Resets the addressed inverter.  Not waiting sends the request once per
// attempt and succeeds on the radio's transmit status alone.
bool bootReset(bool wait);
bool bootHalt();
bool bootClearApp();

// The boot query in its four uses.
bool bootEnter();
bool bootExit();
int32_t bootStatus();  // bootloader form, entry guard: 0 when it fails
int32_t bootCheck();   // target form, entry guard: 0 when it fails
