#include "firmware/page_comparison.h"

#include "firmware/boot_requests.h"
#include "firmware/image_pages.h"

namespace {

class Comparer {
  public:
    Comparer(Session& session, const Target& target, const ByteView& image, int drainMs,
             PageComparison& out)
        : session(session), target(target), image(image), drainMs(drainMs), out(out) {}

    // Whether the flash holds pages [first, first + count) as the image does;
    // false also when the request failed (out.compared turns false).
    bool same(uint32_t first, uint32_t count) {
        int32_t crc = -1;
        ++out.requests;
        const ExchangeResult result = bootPageCrc(session, target, first, count, crc, drainMs);
        if (!result) {
            if (out.compared) out.failure = result;
            out.compared = false;
            return false;
        }
        return static_cast<uint16_t>(crc) == imagePagesCrc(image, first, count);
    }

    // The range is known to differ: finds its differing pages.
    void search(uint32_t first, uint32_t count) {
        if (!out.compared) return;
        if (count == 1) return mark(first, 1);
        const uint32_t half = count / 2;
        const bool leftSame = same(first, half);
        if (!out.compared) return;
        if (leftSame) return search(first + half, count - half);
        const bool rightSame = same(first + half, count - half);
        if (!out.compared) return;
        if (!rightSame && count <= kWholeRangePages) return mark(first, count);
        search(first, half);
        if (!rightSame) search(first + half, count - half);
    }

  private:
    Session& session;
    const Target& target;
    void mark(uint32_t first, uint32_t count) {
        for (uint32_t n = first; n < first + count; ++n) out.differing.push_back(n);
    }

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
    Comparer comparer(session, target, image, drainMs, out);
    if (pages == 0 || comparer.same(0, pages)) return out;
    comparer.search(0, pages);
    if (!out.compared) out.differing.clear();
    return out;
}
