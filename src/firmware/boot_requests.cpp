#include "firmware/boot_requests.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/byte_reader.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/settings.h"
#include "core/trace_output.h"
#include "firmware/boot_request_builder.h"
#include "link/link.h"
#include "protocol/bootloader_session.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"

namespace {

// Computing CRCs over flash pages takes the bootloader a while, so its answer
// is awaited at least this long whatever the timeout setting says.
constexpr uint32_t kPageCrcTimeoutMs = 4600;
constexpr uint32_t kProgramInfoTimeoutMs = 4000;
// Pause after a halt that nobody confirmed, so that an inverter in the middle
// of stopping is not hit by the next request at once.
constexpr auto kFailedHaltPause = std::chrono::milliseconds(3000);
// Sent unchanged with the program info; its meaning lies in the firmware.
constexpr uint32_t kProgramInfoConstant = 1000;

void buildGuardedRequest(InverterRequest& request, uint16_t code) {
    buildBootRequest(request, code, BootForm::Target,
                     {firmwareConstants.haltResetGuard[0], firmwareConstants.haltResetGuard[1]});
}

}  // namespace

ExchangeResult bootInit() {
    InverterRequest request;
    buildBootRequest(request, kBootInitCode, BootForm::Bootloader, {});
    return runTransaction(request, sessionRetryPolicy());
}

// Answer: ... | CRC | first | count -- the last six bytes of the payload, each
// word low byte first.  An answer too short to hold all three cannot confirm
// which pages it covers and counts as a failure.
ExchangeResult bootPageCrc(uint32_t first, uint32_t count, int32_t& crc, int drainMs) {
    InverterRequest request;
    buildBootRequest(request, kBootPageCrcCode, BootForm::Bootloader, {first, count});
    RetryPolicy policy = sessionRetryPolicy(std::max(timeout, kPageCrcTimeoutMs));
    policy.drainMs = drainMs;
    ExchangeResult result =
        runTransaction(request, policy, ReplyEcho::words2(-4, first, -2, count));
    if (!result) return result;
    const ByteView payload = result.reply.payload();
    if (payload.length < 6) return tooShort(result, 6);
    ByteReader tail(ByteView(payload.data + payload.length - 6, 6));
    const int32_t value = tail.readWord16();
    const uint32_t echoFirst = tail.readWord16();
    const uint32_t echoCount = tail.readWord16();
    if (echoFirst != (first & 0xFFFF) || echoCount != (count & 0xFFFF)) return unconfirmed(result);
    crc = value;
    return result;
}

ExchangeResult bootPageCrc(uint32_t count, int32_t& crc) {
    InverterRequest request;
    buildBootRequest(request, kBootPageCrcCode, BootForm::Bootloader, {0, count});
    ExchangeResult result =
        runTransaction(request, sessionRetryPolicy(std::max(timeout, kPageCrcTimeoutMs)));
    if (!result) return result;
    const int32_t value = bootReplyWord(result.reply, kBootPageCrcCode);
    if (value < 0) return tooShort(result, 2);
    crc = value;
    return result;
}

// Data words: pages | crc | 1000 | version | time bits 0-15 | time bits 16-31
ExchangeResult bootProgramInfo(uint32_t pages, uint32_t crc, uint32_t version) {
    InverterRequest request;
    const int64_t now = linkClock().calendarSeconds();
    buildBootRequest(
        request, kBootProgramInfoCode, BootForm::Bootloader,
        {pages, crc, kProgramInfoConstant, version, static_cast<uint32_t>(now & 0xFFFF),
         static_cast<uint32_t>((now >> 16) & 0xFFFF)});
    RetryPolicy once;
    once.timeoutMs = kProgramInfoTimeoutMs;
    once.attempts = 1;
    return runTransaction(request, once);
}

namespace {

bool resetConfirmed(const OwnedReply& reply) {
    return bootReplyWord(reply, kBootResetCode) == kResetConfirm;
}

bool haltConfirmed(const OwnedReply& reply) {
    return bootReplyWord(reply, kBootHaltCode) == kHaltConfirm;
}

}  // namespace

ExchangeResult bootReset(bool wait) {
    InverterRequest request;
    WithheldTrace secret;  // the halt/reset guard pair
    buildGuardedRequest(request, kBootResetCode);
    RetryPolicy policy = sessionRetryPolicy();
    policy.transmitOnly = !wait;
    return runTransaction(request, policy, ReplyEcho::none(), wait ? resetConfirmed : nullptr);
}

ExchangeResult bootHalt() {
    InverterRequest request;
    WithheldTrace secret;  // the halt/reset guard pair
    buildGuardedRequest(request, kBootHaltCode);
    ExchangeResult result =
        runTransaction(request, sessionRetryPolicy(), ReplyEcho::none(), haltConfirmed);
    if (!result) linkPause(static_cast<int>(kFailedHaltPause.count()));
    return result;
}

ExchangeResult bootClearApp() {
    InverterRequest request;
    buildBootRequest(request, kBootClearAppCode, BootForm::Bootloader, {});
    RetryPolicy once = sessionRetryPolicy();
    once.attempts = 1;
    return runTransaction(request, once);
}

namespace {

ExchangeResult confirmedBy(const BootQueryAnswer& answer, uint32_t confirmation) {
    if (answer.result && answer.word != static_cast<int32_t>(confirmation))
        return unconfirmed(answer.result);
    return answer.result;
}

}  // namespace

ExchangeResult bootEnter() {
    ExchangeResult result =
        confirmedBy(bootQuery(BootForm::Target, firmwareConstants.bootEntryGuard),
                    firmwareConstants.bootEntryConfirm);
    if (result) noteBootloaderEntered(true);
    return result;
}

ExchangeResult bootExit() {
    ExchangeResult result =
        confirmedBy(bootQuery(BootForm::Bootloader, 0), firmwareConstants.bootExitConfirm);
    if (result) noteBootloaderEntered(false);
    return result;
}

BootQueryAnswer bootStatus() {
    return bootQuery(BootForm::Bootloader, firmwareConstants.bootEntryGuard);
}

BootQueryAnswer bootCheck() {
    return bootQuery(BootForm::Target, firmwareConstants.bootEntryGuard);
}
