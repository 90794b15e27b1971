#pragma once
#include <cstdint>

#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"

// Addressing forms of the bootloader requests.
enum class BootForm {
    Bootloader,  // service 0xBB, address 0xFFFFBB
    Target,      // service 10, the target's turbine
};
constexpr uint8_t kServiceBootloader = 0xBB;
constexpr uint32_t kBootloaderAddress = 0xFFFFBB;
constexpr uint16_t kBootQueryCode = 33032;  // 0x8108
constexpr uint16_t kApplicationRunningState = 17;

// First payload word of the reply when its code is `code`, else -1.
int32_t bootReplyWord(const OwnedReply& reply, uint16_t code);
// The boot query's outcome and its answer word (bootReplyWord of its reply
// for 0x8108); the word is 0 when the request failed.
struct BootQueryAnswer {
    ExchangeResult result;
    int32_t word = 0;
};
// The boot query (0x8108) with one data word.  The target form goes to the
// target's turbine; both forms go through the target's module under its
// retry policy.
BootQueryAnswer bootQuery(Session& session, const Target& target, BootForm form, uint16_t word);
// Target form with word 0; answered with 17 when the application runs.
// Another answer word counts as Unconfirmed.
ExchangeResult applicationRunning(Session& session, const Target& target);
