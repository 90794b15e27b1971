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
ExchangeResult bufferWrite(uint32_t offset, const ByteView& bytes, const RetryPolicy& policy) {
    InverterRequest request;
    if (bytes.length % 2 != 0) return ExchangeResult{};
    const uint32_t words = bytes.length / 2;
    buildBootRequest(request, kBufferWriteCode, BootForm::Bootloader, {offset, words});
    request.appendBytes(bytes);
    return confirmedWords(runTransaction(request, policy), offset & 0xFFFF, words & 0xFFFF);
}

// Data: offset | length | pattern (low 16 bits).  Answer: offset | length.
ExchangeResult bufferFill(uint32_t offset, uint32_t length, uint32_t pattern,
                          const RetryPolicy& policy) {
    InverterRequest request;
    buildBootRequest(request, kBufferFillCode, BootForm::Bootloader,
                     {offset, length, pattern & 0xFFFF});
    return confirmedWords(runTransaction(request, policy), offset & 0xFFFF, length & 0xFFFF);
}

// Data: offset | length.  Answer: two words, then the data bytes.
ExchangeResult bufferRead(uint32_t offset, uint32_t length, const RetryPolicy& policy) {
    InverterRequest request;
    buildBootRequest(request, kBufferReadCode, BootForm::Bootloader, {offset, length});
    return runTransaction(request, policy);
}

ExchangeResult bufferCrc(int32_t& crc, const RetryPolicy& policy) {
    InverterRequest request;
    buildBootRequest(request, kBufferCrcCode, BootForm::Bootloader, {});
    RetryPolicy slow = policy;
    slow.timeoutMs = kBufferCrcTimeoutMs;
    ExchangeResult result = runTransaction(request, slow);
    if (!result) return result;
    crc = bootReplyWord(result.reply, kBufferCrcCode);
    if (crc < 0) return tooShort(result, 2);
    return result;
}

// Data: page | crc.  Answer: page | crc | 0; the bootloader stores the buffer
// only when the CRC is that of its buffer, and answers otherwise in the last word.
ExchangeResult bufferStore(uint32_t page, uint32_t crc, const RetryPolicy& policy) {
    InverterRequest request;
    buildBootRequest(request, kBufferStoreCode, BootForm::Bootloader, {page, crc});
    ExchangeResult result =
        confirmedWords(runTransaction(request, policy), page & 0xFFFF, crc & 0xFFFF);
    if (result && replyWord(result.reply, 2) != 0) return unconfirmed(result);
    return result;
}

// Data: page.  Answer: page.
ExchangeResult bufferLoad(uint32_t page, const RetryPolicy& policy) {
    InverterRequest request;
    buildBootRequest(request, kBufferLoadCode, BootForm::Bootloader, {page});
    ExchangeResult result = runTransaction(request, policy);
    if (result &&
        bootReplyWord(result.reply, kBufferLoadCode) != static_cast<int32_t>(page & 0xFFFF))
        return unconfirmed(result);
    return result;
}
