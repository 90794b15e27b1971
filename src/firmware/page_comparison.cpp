#include "firmware/page_comparison.h"

#include "core/crc16.h"
#include "firmware/boot_requests.h"
#include "firmware/image_pages.h"

namespace {

// A range of pages with the CRC the flash holds over it.
struct FlashRange {
    uint32_t first = 0;
    uint32_t count = 0;
    uint16_t crc = 0;
};

class Comparer {
  public:
    Comparer(Session& session, const Target& target, const ByteView& image, int drainMs,
             PageComparison& out)
        : session(session), target(target), image(image), drainMs(drainMs), out(out) {}

    // Asks the bootloader for the CRC of pages [first, first + count); false
    // when the request failed (out.compared turns false).
    bool ask(uint32_t first, uint32_t count, FlashRange& range) {
        int32_t crc = -1;
        ++out.requests;
        const ExchangeResult result = bootPageCrc(session, target, first, count, crc, drainMs);
        if (!result) {
            if (out.compared) out.failure = result;
            out.compared = false;
            return false;
        }
        range = {first, count, static_cast<uint16_t>(crc)};
        if (same(range)) agreed = true;
        return true;
    }

    bool same(const FlashRange& range) const {
        return range.crc == imagePagesCrc(image, range.first, range.count);
    }

    // The range is known to differ: finds its differing pages.  Its right
    // half's CRC follows from the range's and the left half's (crc16Combine),
    // so it is asked for only until the flash has matched the image on some
    // range: that match shows the bootloader's CRC over pages is ours, which
    // the derivation takes for granted.  The whole-flash CRC after writing
    // checks the outcome either way.
    void search(const FlashRange& range) {
        if (!out.compared) return;
        if (range.count == 1) return mark(range);
        const uint32_t half = range.count / 2;
        FlashRange left;
        if (!ask(range.first, half, left)) return;
        FlashRange right{range.first + half, range.count - half, 0};
        if (same(left)) {
            right.crc = rightCrc(range, left);
            return search(right);
        }
        if (agreed)
            right.crc = rightCrc(range, left);
        else if (!ask(right.first, right.count, right))
            return;
        const bool rightSame = same(right);
        if (!rightSame && range.count <= kWholeRangePages) return mark(range);
        search(left);
        if (!rightSame) search(right);
    }

    bool agreed = false;  // the flash matched the image on a range asked for

  private:
    static uint16_t rightCrc(const FlashRange& range, const FlashRange& left) {
        const uint64_t rightBytes = uint64_t{range.count - left.count} * kFlashPageBytes;
        return crc16Combine(left.crc, range.crc, rightBytes);
    }

    void mark(const FlashRange& range) {
        for (uint32_t n = range.first; n < range.first + range.count; ++n)
            out.differing.push_back(n);
    }

    Session& session;
    const Target& target;
    const ByteView& image;
    int drainMs;
    PageComparison& out;
};

}  // namespace

PageComparison compareFlashWithImage(Session& session, const Target& target, const ByteView& image,
                                     int drainMs) {
    PageComparison out;
    out.compared = true;
    const uint32_t pages = imagePageCount(image);
    if (pages == 0) return out;
    Comparer comparer(session, target, image, drainMs, out);
    FlashRange whole;
    if (!comparer.ask(0, pages, whole) || comparer.same(whole)) return out;
    comparer.search(whole);
    if (!out.compared) out.differing.clear();
    return out;
}
