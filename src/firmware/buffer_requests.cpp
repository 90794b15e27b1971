#include "firmware/buffer_requests.h"

#include "firmware/boot_request_builder.h"
#include "protocol/inverter_request.h"
#include "protocol/transaction.h"

namespace {

// The bootloader computes the CRC over the whole page buffer before answering.
constexpr uint32_t kBufferCrcTimeoutMs = 3200;

ExchangeResult confirmedWords(const ExchangeResult& result, int32_t first, int32_t second) {
    if (!result) return result;
    if (replyWord(result.reply, 0) == first && replyWord(result.reply, 1) == second) return result;
    return unconfirmed(result);
}

}  // namespace

// Data: offset (words) | byte count / 2 | the bytes.
// Answer: offset | word count, echoed when the bootloader took them.
ExchangeResult bufferWrite(Session& session, const Target& target, uint32_t offset,
                           const ByteView& bytes) {
    InverterRequest request;
    if (bytes.length % 2 != 0) return ExchangeResult{};
    const uint32_t words = bytes.length / 2;
    buildBootRequest(session, target, request, kBufferWriteCode, BootForm::Bootloader,
                     {offset, words});
    request.appendBytes(bytes);
    return confirmedWords(runTransaction(session, target, request), offset & 0xFFFF,
                          words & 0xFFFF);
}

// Data: offset | length | pattern (low 16 bits).  Answer: offset | length.
ExchangeResult bufferFill(Session& session, const Target& target, uint32_t offset, uint32_t length,
                          uint32_t pattern) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBufferFillCode, BootForm::Bootloader,
                     {offset, length, pattern & 0xFFFF});
    return confirmedWords(runTransaction(session, target, request), offset & 0xFFFF,
                          length & 0xFFFF);
}

// Data: offset | length.  Answer: two words, then the data bytes.
ExchangeResult bufferRead(Session& session, const Target& target, uint32_t offset,
                          uint32_t length) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBufferReadCode, BootForm::Bootloader,
                     {offset, length});
    return runTransaction(session, target, request);
}

ExchangeResult bufferCrc(Session& session, const Target& target, int32_t& crc) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBufferCrcCode, BootForm::Bootloader, {});
    const Target slow = target.withPolicy(target.policy.withTimeout(kBufferCrcTimeoutMs));
    ExchangeResult result = runTransaction(session, slow, request);
    if (!result) return result;
    crc = bootReplyWord(result.reply, kBufferCrcCode);
    if (crc < 0) return tooShort(result, 2);
    return result;
}

// Data: page | crc.  Answer: page | crc | 0; the bootloader stores the buffer
// only when the CRC is that of its buffer, and answers otherwise in the last word.
ExchangeResult bufferStore(Session& session, const Target& target, uint32_t page, uint32_t crc) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBufferStoreCode, BootForm::Bootloader, {page, crc});
    ExchangeResult result =
        confirmedWords(runTransaction(session, target, request), page & 0xFFFF, crc & 0xFFFF);
    if (result && replyWord(result.reply, 2) != 0) return unconfirmed(result);
    return result;
}

// Data: page.  Answer: page.
ExchangeResult bufferLoad(Session& session, const Target& target, uint32_t page) {
    InverterRequest request;
    buildBootRequest(session, target, request, kBufferLoadCode, BootForm::Bootloader, {page});
    ExchangeResult result = runTransaction(session, target, request);
    if (result &&
        bootReplyWord(result.reply, kBufferLoadCode) != static_cast<int32_t>(page & 0xFFFF))
        return unconfirmed(result);
    return result;
}
