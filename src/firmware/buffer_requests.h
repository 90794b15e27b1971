#pragma once
#include <cstdint>

#include "core/byte_view.h"
#include "protocol/exchange_result.h"
#include "protocol/retry_policy.h"
#include "protocol/session.h"
#include "protocol/target.h"

// The flash-buffer requests (codes 0x8201-0x8206), bootloader form, each
// built in a packet of its own.  The buffer holds one 512-byte flash page; offsets are in
// 16-bit words.  An answer that does not echo the request is Unconfirmed;
// the result holds the answer.  Each takes the policy its caller works under
// (the session's unless a firmware write asks for another).

constexpr uint16_t kBufferWriteCode = 0x8201;
constexpr uint16_t kBufferFillCode = 0x8202;
constexpr uint16_t kBufferReadCode = 0x8203;
constexpr uint16_t kBufferCrcCode = 0x8204;
constexpr uint16_t kBufferStoreCode = 0x8205;
constexpr uint16_t kBufferLoadCode = 0x8206;

constexpr uint32_t kFlashPageBytes = 512;
constexpr uint32_t kInformationPage = 0xFFFF;

// Writes the bytes at the word offset.  The bootloader takes whole words, so
// an odd byte count is refused without sending anything (it would silently
// lose the last byte while the echo still confirmed the write).
ExchangeResult bufferWrite(Session& session, const Target& target, uint32_t offset,
                           const ByteView& bytes);
ExchangeResult bufferFill(Session& session, const Target& target, uint32_t offset, uint32_t length,
                          uint32_t pattern);
// On success the answer holds two words and then the data bytes.
ExchangeResult bufferRead(Session& session, const Target& target, uint32_t offset, uint32_t length);
// The bootloader's CRC of its page buffer, into crc.
ExchangeResult bufferCrc(Session& session, const Target& target, int32_t& crc);
ExchangeResult bufferStore(Session& session, const Target& target, uint32_t page, uint32_t crc);
ExchangeResult bufferLoad(Session& session, const Target& target, uint32_t page);
