#include "firmware/image_programmer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "firmware/boot_requests.h"
#include "firmware/buffer_requests.h"

ImageProgrammer::ImageProgrammer(ImageSource& image, ProgrammingListener& progress)
    : source(image), listener(progress), reader(image.image()) {}

bool ImageProgrammer::send(uint32_t chunkBytes) {
    if (!chunkSizeUsable(chunkBytes)) return false;
    pagesSent_ = 0;
    imageCrc_.reset();
    reader.cursor = reader.data;
    const uint32_t totalPages = (reader.length + kFlashPageBytes - 1) / kFlashPageBytes;
    pagesTotal_ = totalPages;

    bootInit();  // its answer tells nothing the run depends on
    policy_ = sessionRetryPolicy(kProgrammingTimeoutMs);
    listener.onStart(kProgrammingStarted);
    listener.onPageCount(static_cast<int>(totalPages));

    uint8_t padded[kFlashPageBytes];
    for (uint32_t n = 0; n < totalPages; ++n) {
        ByteView page = reader.take(kFlashPageBytes);
        reader.skip(page.length);
        if (page.length < kFlashPageBytes) {
            // A source that ends inside a page: the rest of the page is sent
            // as erased flash, so the buffer CRC covers the same 512 bytes on
            // both sides and the flash ends up as the CRCs say.
            std::memset(padded, 0xFF, sizeof padded);
            std::memcpy(padded, page.data, page.length);
            page = ByteView(padded, kFlashPageBytes);
        }
        if (traceBits != 0) std::printf("----\n");
        int32_t bufferCrcValue = -1;
        if (!sendPage(page, chunkBytes, bufferCrcValue)) {
            listener.onFailure(kPageNotVerified);
            return false;
        }
        const ExchangeResult stored =
            bufferStore(pagesSent_, static_cast<uint32_t>(bufferCrcValue), policy_);
        if (!stored) {
            failure_ = stored;
            listener.onFailure(kPageNotStored);
            return false;
        }
        imageCrc_.update(page);
        listener.onPageStored(1);
        ++pagesSent_;
    }
    return true;
}

// Up to three attempts to get the page into the buffer with the bootloader's
// CRC equal to ours.  A failed chunk write spoils the attempt; the next
// attempt sends the whole page again.
bool ImageProgrammer::sendPage(const ByteView& page, uint32_t chunkBytes, int32_t& bufferCrcValue) {
    for (uint32_t attempt = 0; attempt < kAttemptsPerPage; ++attempt) {
        pageCrc_.reset();
        bool written = true;
        for (uint32_t offset = 0; offset < page.length; offset += chunkBytes) {
            const ByteView chunk(page.data + offset, std::min(chunkBytes, page.length - offset));
            const ExchangeResult result = bufferWrite(offset / 2, chunk, policy_);
            if (!result) {
                failure_ = result;
                written = false;
                break;
            }
            pageCrc_.update(chunk);
        }
        if (!written) continue;
        bufferCrcValue = -1;
        const ExchangeResult crc = bufferCrc(bufferCrcValue, policy_);
        if (crc && bufferCrcValue == pageCrc_.value()) return true;
        failure_ = crc ? unconfirmed(crc) : crc;
        if (traceBits != 0) {
            std::printf("- fault buffer %04d vs %04d\n", static_cast<int>(bufferCrcValue),
                        static_cast<int>(pageCrc_.value()));
        }
    }
    return false;
}
