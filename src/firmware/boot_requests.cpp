#include "firmware/boot_requests.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/byte_reader.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/trace_output.h"
#include "firmware/boot_request_builder.h"
#include "link/link.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"

namespace {

// Computing CRCs over flash pages takes the bootloader a while, so its answer
// is awaited at least this long whatever the target's time-out says.
constexpr uint32_t kPageCrcTimeoutMs = 4600;
constexpr uint32_t kProgramInfoTimeoutMs = 4000;
// Pause after a halt that nobody confirmed, so that an inverter in the middle
// of stopping is not hit by the next request at once.
constexpr auto kFailedHaltPause = std::chrono::milliseconds(3000);
// Sent unchanged with the program info; its meaning lies in the firmware.
constexpr uint32_t kProgramInfoConstant = 1000;

void buildGuardedRequest(Session& session, const Target& target, InverterRequest& request,
                         uint16_t code) {
    buildBootRequest(session, target, request, code, BootForm::Target,
                     {session.constants.haltResetGuard[0], session.constants.haltResetGuard[1]});
}

}  // namespace

ExchangeResult bootInit(Session& session, const Target& target) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBootInitCode, BootForm::Bootloader, {});
    return runTransaction(session, target, request);
}

// Answer: ... | CRC | first | count -- the last six bytes of the payload, each
// word low byte first.  An answer too short to hold all three cannot confirm
// which pages it covers and counts as a failure.
ExchangeResult bootPageCrc(Session& session, const Target& target, uint32_t first, uint32_t count,
                           int32_t& crc, int drainMs) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBootPageCrcCode, BootForm::Bootloader,
                     {first, count});
    RetryPolicy policy =
        target.policy.withTimeout(std::max(target.policy.timeoutMs, kPageCrcTimeoutMs));
    policy.drainMs = drainMs;
    ExchangeResult result = runTransaction(session, target.withPolicy(policy), request,
                                           ReplyEcho::words2(-4, first, -2, count));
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

ExchangeResult bootPageCrc(Session& session, const Target& target, uint32_t count, int32_t& crc) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBootPageCrcCode, BootForm::Bootloader, {0, count});
    ExchangeResult result = runTransaction(session,
                                           target.withPolicy(target.policy.withTimeout(std::max(
                                               target.policy.timeoutMs, kPageCrcTimeoutMs))),
                                           request);
    if (!result) return result;
    const int32_t value = bootReplyWord(result.reply, kBootPageCrcCode);
    if (value < 0) return tooShort(result, 2);
    crc = value;
    return result;
}

// Data words: pages | crc | 1000 | version | time bits 0-15 | time bits 16-31
ExchangeResult bootProgramInfo(Session& session, const Target& target, uint32_t pages, uint32_t crc,
                               uint32_t version) {
    InverterRequest request;
    const int64_t now = session.link.clock().calendarSeconds();
    buildBootRequest(
        session, target, request, kBootProgramInfoCode, BootForm::Bootloader,
        {pages, crc, kProgramInfoConstant, version, static_cast<uint32_t>(now & 0xFFFF),
         static_cast<uint32_t>((now >> 16) & 0xFFFF)});
    RetryPolicy once;
    once.timeoutMs = kProgramInfoTimeoutMs;
    once.attempts = 1;
    return runTransaction(session, target.withPolicy(once), request);
}

namespace {

bool resetConfirmed(const OwnedReply& reply) {
    return bootReplyWord(reply, kBootResetCode) == kResetConfirm;
}

bool haltConfirmed(const OwnedReply& reply) {
    return bootReplyWord(reply, kBootHaltCode) == kHaltConfirm;
}

}  // namespace

ExchangeResult bootReset(Session& session, const Target& target, bool wait) {
    InverterRequest request;
    WithheldTrace secret(session.link.withheldTraces);  // the halt/reset guard pair
    buildGuardedRequest(session, target, request, kBootResetCode);
    RetryPolicy policy = target.policy;
    policy.transmitOnly = !wait;
    return runTransaction(session, target.withPolicy(policy), request, ReplyEcho::none(),
                          wait ? resetConfirmed : nullptr);
}

ExchangeResult bootHalt(Session& session, const Target& target) {
    InverterRequest request;
    WithheldTrace secret(session.link.withheldTraces);  // the halt/reset guard pair
    buildGuardedRequest(session, target, request, kBootHaltCode);
    ExchangeResult result =
        runTransaction(session, target, request, ReplyEcho::none(), haltConfirmed);
    if (!result) session.link.pause(static_cast<int>(kFailedHaltPause.count()));
    return result;
}

ExchangeResult bootClearApp(Session& session, const Target& target) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBootClearAppCode, BootForm::Bootloader, {});
    return runTransaction(session, target.withPolicy(target.policy.withAttempts(1)), request);
}

namespace {

ExchangeResult confirmedBy(const BootQueryAnswer& answer, uint32_t confirmation) {
    if (answer.result && answer.word != static_cast<int32_t>(confirmation))
        return unconfirmed(answer.result);
    return answer.result;
}

}  // namespace

ExchangeResult bootEnter(Session& session, const Target& target) {
    ExchangeResult result =
        confirmedBy(bootQuery(session, target, BootForm::Target, session.constants.bootEntryGuard),
                    session.constants.bootEntryConfirm);
    if (result) session.bootloaderEntered = true;
    return result;
}

ExchangeResult bootExit(Session& session, const Target& target) {
    ExchangeResult result = confirmedBy(bootQuery(session, target, BootForm::Bootloader, 0),
                                        session.constants.bootExitConfirm);
    if (result) session.bootloaderEntered = false;
    return result;
}

BootQueryAnswer bootStatus(Session& session, const Target& target) {
    return bootQuery(session, target, BootForm::Bootloader, session.constants.bootEntryGuard);
}

BootQueryAnswer bootCheck(Session& session, const Target& target) {
    return bootQuery(session, target, BootForm::Target, session.constants.bootEntryGuard);
}
