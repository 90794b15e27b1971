#include "firmware/boot_requests.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/byte_reader.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/settings.h"
#include "core/trace_output.h"
#include "firmware/boot_request_builder.h"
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

void buildGuardedRequest(uint16_t code) {
    buildBootRequest(code, BootForm::Target,
                     {firmwareConstants.haltResetGuard[0], firmwareConstants.haltResetGuard[1]});
}

}  // namespace

bool bootInit() {
    buildBootRequest(kBootInitCode, BootForm::Bootloader, {});
    return runTransaction(bootRequest, timeout, retries);
}

// Answer: ... | CRC | first | count -- the last six bytes of the payload, each
// word low byte first.  An answer too short to hold all three cannot confirm
// which pages it covers and counts as a failure.
int32_t bootPageCrc(uint32_t first, uint32_t count) {
    buildBootRequest(kBootPageCrcCode, BootForm::Bootloader, {first, count});
    if (!runTransaction(bootRequest, std::max(timeout, kPageCrcTimeoutMs), retries,
                        ReplyEcho::words2(-4, first, -2, count))) {
        return -1;
    }
    const ByteView payload = packetDecoder().payload();
    if (payload.length < 6) return -1;
    ByteReader tail(ByteView(payload.data + payload.length - 6, 6));
    const int32_t crc = tail.readWord16();
    const uint32_t echoFirst = tail.readWord16();
    const uint32_t echoCount = tail.readWord16();
    if (echoFirst != (first & 0xFFFF) || echoCount != (count & 0xFFFF)) return -1;
    return crc;
}

int32_t bootPageCrc(uint32_t count) {
    buildBootRequest(kBootPageCrcCode, BootForm::Bootloader, {0, count});
    if (!runTransaction(bootRequest, std::max(timeout, kPageCrcTimeoutMs), retries)) return -1;
    return bootReplyWord(kBootPageCrcCode);
}

// Data words: pages | crc | 1000 | version | time bits 0-15 | time bits 16-31
bool bootProgramInfo(uint32_t pages, uint32_t crc, uint32_t version) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    buildBootRequest(
        kBootProgramInfoCode, BootForm::Bootloader,
        {pages, crc, kProgramInfoConstant, version, static_cast<uint32_t>(now & 0xFFFF),
         static_cast<uint32_t>((now >> 16) & 0xFFFF)});
    return runTransaction(bootRequest, kProgramInfoTimeoutMs, 1);
}

bool bootReset(bool wait) {
    WithheldTrace secret;  // the halt/reset guard pair
    buildGuardedRequest(kBootResetCode);
    for (uint32_t attempt = 0; attempt < retries; ++attempt) {
        if (!runTransaction(bootRequest, timeout, wait ? 1 : 0)) continue;
        if (!wait || bootReplyWord(kBootResetCode) == kResetConfirm) return true;
    }
    return false;
}

bool bootHalt() {
    WithheldTrace secret;  // the halt/reset guard pair
    buildGuardedRequest(kBootHaltCode);
    for (uint32_t attempt = 0; attempt < retries; ++attempt) {
        if (runTransaction(bootRequest, timeout, 1) &&
            bootReplyWord(kBootHaltCode) == kHaltConfirm) {
            return true;
        }
    }
    interruptiblePause(static_cast<int>(kFailedHaltPause.count()));
    return false;
}

bool bootClearApp() {
    buildBootRequest(kBootClearAppCode, BootForm::Bootloader, {});
    return runTransaction(bootRequest, timeout, 1);
}

bool bootEnter() {
    return bootQuery(BootForm::Target, firmwareConstants.bootEntryGuard) ==
           firmwareConstants.bootEntryConfirm;
}

bool bootExit() {
    return bootQuery(BootForm::Bootloader, 0) == firmwareConstants.bootExitConfirm;
}

int32_t bootStatus() {
    return bootQuery(BootForm::Bootloader, firmwareConstants.bootEntryGuard);
}

int32_t bootCheck() {
    return bootQuery(BootForm::Target, firmwareConstants.bootEntryGuard);
}
