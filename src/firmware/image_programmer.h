#pragma once
#include <cstdint>
#include <vector>

#include "core/crc16.h"
#include "firmware/image_source.h"
#include "firmware/programming_listener.h"
#include "protocol/exchange_result.h"
#include "protocol/retry_policy.h"
#include "protocol/session.h"
#include "protocol/target.h"

// Which pages a programming run writes, and how.
struct ProgrammingPlan {
    uint32_t chunkBytes = 128;
    // The drain before every frame of the run (link.h).  Every page is
    // compared by its buffer CRC before it is stored, so a late answer cannot
    // put a wrong page into flash whatever the drain.
    int drainMs = kRunDrain;
    // Transmit requests of one buffer write in flight at once
    // (protocol/streamed_request.h); kRunWindow: the run's (--window).
    uint32_t window = kRunWindow;
    // The page numbers to write, ascending; empty: every page of the image.
    std::vector<uint32_t> pages;
};

// Sends an image page by page through the bootloader's flash buffer: each
// page in chunks, then the buffer CRC is compared with ours, then the page is
// stored.  Lives for one programming run; owns neither source nor listener.
class ImageProgrammer {
  public:
    // Every request goes to the target's turbine through its module.
    ImageProgrammer(Session& session, const Target& target, ImageSource& image,
                    ProgrammingListener& listener);

    // Programs the whole image; false when a page could not be verified or
    // stored (pages stored before stay stored) or the chunk size is unusable.
    bool send(uint32_t chunkBytes);
    // Programs the plan's pages the same way.
    bool send(const ProgrammingPlan& plan);
    uint32_t pagesTotal() const { return pagesTotal_; }
    uint32_t pagesSent() const { return pagesSent_; }
    // The page being written when a send failed (numbered from 0).
    uint32_t failedPage() const { return failedPage_; }
    uint16_t imageCrc() const { return imageCrc_.value(); }
    // After a failed send: the request that failed last (a page whose buffer
    // CRC never matched ours is Unconfirmed).
    const ExchangeResult& failure() const { return failure_; }

    // Chunks go to word offsets, so they must be a whole number of words,
    // and no larger than the page buffer.
    static bool chunkSizeUsable(uint32_t chunkBytes) {
        return chunkBytes >= 2 && chunkBytes <= kMaxChunkBytes && chunkBytes % 2 == 0;
    }
    static constexpr uint32_t kMaxChunkBytes = 512;
    static constexpr uint32_t kAttemptsPerPage = 3;
    static constexpr uint32_t kProgrammingTimeoutMs = 2000;

  private:
    bool sendPage(const ByteView& page, uint32_t chunkBytes, int32_t& bufferCrcValue);

    Session& session;
    Target target;
    ImageSource& source;
    ProgrammingListener& listener;
    uint32_t pagesTotal_ = 0;
    uint32_t pagesSent_ = 0;
    uint32_t failedPage_ = 0;
    Crc16 imageCrc_;
    Crc16 pageCrc_;
    // The target under the run's policy: every request waits
    // kProgrammingTimeoutMs for its answer.
    Target programming_;
    ExchangeResult failure_;
};
