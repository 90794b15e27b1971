#include "firmware/buffer_requests.h"

#include "core/settings.h"
#include "firmware/boot_request_builder.h"
#include "protocol/inverter_request.h"
#include "protocol/transaction.h"

namespace {

// The bootloader computes the CRC over the whole page buffer before answering.
constexpr uint32_t kBufferCrcTimeoutMs = 3200;

bool repliedWords(int32_t first, int32_t second) {
    return replyWord(0) == first && replyWord(1) == second;
}

}  // namespace

// Data: offset (words) | byte count / 2 | the bytes.
// Answer: offset | word count, echoed when the bootloader took them.
bool bufferWrite(uint32_t offset, const ByteView& bytes) {
    if (bytes.length % 2 != 0) return false;
    const uint32_t words = bytes.length / 2;
    buildBootRequest(kBufferWriteCode, BootForm::Bootloader, {offset, words});
    bootRequest.appendBytes(bytes);
    if (!runTransaction(bootRequest, timeout, retries)) return false;
    return repliedWords(offset & 0xFFFF, words & 0xFFFF);
}

// Data: offset | length | pattern (low 16 bits).  Answer: offset | length.
bool bufferFill(uint32_t offset, uint32_t length, uint32_t pattern) {
    buildBootRequest(kBufferFillCode, BootForm::Bootloader, {offset, length, pattern & 0xFFFF});
    if (!runTransaction(bootRequest, timeout, retries)) return false;
    return repliedWords(offset & 0xFFFF, length & 0xFFFF);
}

// Data: offset | length.  Answer: two words, then the data bytes.
bool bufferRead(uint32_t offset, uint32_t length) {
    buildBootRequest(kBufferReadCode, BootForm::Bootloader, {offset, length});
    return runTransaction(bootRequest, timeout, retries);
}

int32_t bufferCrc() {
    buildBootRequest(kBufferCrcCode, BootForm::Bootloader, {});
    if (!runTransaction(bootRequest, kBufferCrcTimeoutMs, retries)) return -1;
    return bootReplyWord(kBufferCrcCode);
}

// Data: page | crc.  Answer: page | crc | 0; the bootloader stores the buffer
// only when the CRC is that of its buffer, and answers otherwise in the last word.
bool bufferStore(uint32_t page, uint32_t crc) {
    buildBootRequest(kBufferStoreCode, BootForm::Bootloader, {page, crc});
    if (!runTransaction(bootRequest, timeout, retries)) return false;
    return repliedWords(page & 0xFFFF, crc & 0xFFFF) && replyWord(2) == 0;
}

// Data: page.  Answer: page.
bool bufferLoad(uint32_t page) {
    buildBootRequest(kBufferLoadCode, BootForm::Bootloader, {page});
    if (!runTransaction(bootRequest, timeout, retries)) return false;
    return bootReplyWord(kBufferLoadCode) == static_cast<int32_t>(page & 0xFFFF);
}
