#include "firmware/image_programmer.h"

#include <algorithm>
#include <cstdio>

#include "firmware/boot_requests.h"
#include "firmware/buffer_requests.h"
#include "firmware/image_pages.h"

ImageProgrammer::ImageProgrammer(Session& session, const Target& target, ImageSource& image,
                                 ProgrammingListener& progress)
    : session(session), target(target), source(image), listener(progress) {}

bool ImageProgrammer::send(uint32_t chunkBytes) {
    ProgrammingPlan plan;
    plan.chunkBytes = chunkBytes;
    return send(plan);
}

bool ImageProgrammer::send(const ProgrammingPlan& plan) {
    if (!chunkSizeUsable(plan.chunkBytes)) return false;
    pagesSent_ = 0;
    imageCrc_.reset();
    const ByteView image = source.image();
    const uint32_t totalPages = imagePageCount(image);
    pagesTotal_ = totalPages;
    std::vector<uint32_t> pages = plan.pages;
    if (pages.empty())
        for (uint32_t n = 0; n < totalPages; ++n) pages.push_back(n);

    bootInit(session, target);  // its answer tells nothing the run depends on
    programming_ = target.withPolicy(target.policy.withTimeout(kProgrammingTimeoutMs));
    programming_.policy.drainMs = plan.drainMs;
    programming_.policy.frameWindow = plan.window;
    listener.onStart(kProgrammingStarted);
    listener.onPageCount(static_cast<int>(pages.size()));

    for (uint32_t n : pages) {
        if (n >= totalPages) continue;
        failedPage_ = n;
        ImagePage page(image, n);
        if (session.link.traceBits != 0) std::printf("----\n");
        int32_t bufferCrcValue = -1;
        if (!sendPage(page.view(), plan.chunkBytes, bufferCrcValue)) {
            listener.onFailure(kPageNotVerified);
            return false;
        }
        const ExchangeResult stored =
            bufferStore(session, programming_, n, static_cast<uint32_t>(bufferCrcValue));
        if (!stored) {
            failure_ = stored;
            listener.onFailure(kPageNotStored);
            return false;
        }
        imageCrc_.update(page.view());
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
            const ExchangeResult result = bufferWrite(session, programming_, offset / 2, chunk);
            if (!result) {
                failure_ = result;
                written = false;
                break;
            }
            pageCrc_.update(chunk);
        }
        if (!written) continue;
        bufferCrcValue = -1;
        const ExchangeResult crc = bufferCrc(session, programming_, bufferCrcValue);
        if (crc && bufferCrcValue == pageCrc_.value()) return true;
        failure_ = crc ? unconfirmed(crc) : crc;
        if (session.link.traceBits != 0) {
            std::printf("- fault buffer %04d vs %04d\n", static_cast<int>(bufferCrcValue),
                        static_cast<int>(pageCrc_.value()));
        }
    }
    return false;
}
