#pragma once
#include <cstdint>
#include <vector>

#include "core/byte_view.h"
#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"

// Which pages of an image the flash does not hold yet, found from the
// bootloader's CRCs over ranges of pages rather than page by page: the whole
// image first, then the halves of every range that differs.  The left half
// is asked for; the right half's CRC follows from the range's and the left
// half's once the flash has matched the image on a range asked for, and is
// asked for until then.  One differing page of 128 costs eight CRC requests;
// a range of at most kWholeRangePages pages whose two halves both differ is
// written whole instead of being searched further, so a blank flash costs a
// few dozen.
struct PageComparison {
    bool compared = false;  // false: a CRC request failed, see failure
    ExchangeResult failure;
    std::vector<uint32_t> differing;  // ascending page numbers
    uint32_t requests = 0;            // CRC requests asked (not those derived)
};

inline constexpr uint32_t kWholeRangePages = 8;

PageComparison compareFlashWithImage(Session& session, const Target& target, const ByteView& image,
                                     int drainMs);
