#pragma once
#include <cstdint>

#include "link/link.h"
#include "protocol/boot_query.h"
#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"

// The bootloader requests (codes 0x8100-0x810C), each built in a packet of its own.
// Each takes the next sequence number and says what became of it; an answer
// that is not the expected one is Unconfirmed (or TooShort).  Nothing is
// printed here: the result holds the answer for the caller to print.

constexpr uint16_t kBootInitCode = 0x8100;
constexpr uint16_t kBootPageCrcCode = 0x8105;
constexpr uint16_t kBootProgramInfoCode = 0x8106;
constexpr uint16_t kBootResetCode = 0x8107;
constexpr uint16_t kBootHaltCode = 0x8109;
constexpr uint16_t kBootClearAppCode = 0x810C;

// Answer words that confirm a halt and a reset.
constexpr int32_t kHaltConfirm = 3;
constexpr int32_t kResetConfirm = 4;

ExchangeResult bootInit(Session& session, const Target& target);
// CRC over `count` flash pages from page `first`, into crc; an answer whose
// echo of first and count is not ours is Unconfirmed.  drainMs: the drain
// before every frame (link.h).
ExchangeResult bootPageCrc(Session& session, const Target& target, uint32_t first, uint32_t count,
                           int32_t& crc, int drainMs = kRunDrain);
// The same from page 0, read from the answer's first word.
ExchangeResult bootPageCrc(Session& session, const Target& target, uint32_t count, int32_t& crc);
// Records the application's identification with the current time.
ExchangeResult bootProgramInfo(Session& session, const Target& target, uint32_t pages, uint32_t crc,
                               uint32_t version);
// Resets the addressed inverter.  Not waiting sends the request once per
// attempt and succeeds on the radio's transmit status alone.
ExchangeResult bootReset(Session& session, const Target& target, bool wait);
ExchangeResult bootHalt(Session& session, const Target& target);
ExchangeResult bootClearApp(Session& session, const Target& target);

// The boot query in its four uses.
ExchangeResult bootEnter(Session& session, const Target& target);
ExchangeResult bootExit(Session& session, const Target& target);
BootQueryAnswer bootStatus(Session& session, const Target& target);  // bootloader form, entry guard
BootQueryAnswer bootCheck(Session& session, const Target& target);   // target form, entry guard
