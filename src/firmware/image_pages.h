#pragma once
#include <cstdint>

#include "core/byte_view.h"
#include "firmware/buffer_requests.h"

// A firmware image as the flash holds it: 512-byte pages numbered from 0 at
// the start of the image.  An image that ends inside a page is completed with
// erased flash (0xFF), so both sides compute their CRCs over the same bytes.

// The flash the bootloader is asked to write: pages numbered in 16 bits from
// the start of the image, with 0xFFFF the information page, so no image may
// reach that number.  4 MiB is far above any inverter's flash; a longer span
// means a damaged file, not a reason to allocate gigabytes.
constexpr uint32_t kMaxImagePages = 8192;
static_assert(kMaxImagePages < kInformationPage,
              "an image page must never be numbered as the information page");

uint32_t imagePageCount(const ByteView& image);

// Page n of the image, completed to a whole page; lives as long as the image.
class ImagePage {
  public:
    ImagePage(const ByteView& image, uint32_t n);
    ImagePage(const ImagePage&) = delete;
    ImagePage& operator=(const ImagePage&) = delete;
    ByteView view() const { return view_; }

  private:
    uint8_t padded_[kFlashPageBytes];
    ByteView view_;
};

// The CRC-16 the bootloader computes over `count` pages from `first`.
uint16_t imagePagesCrc(const ByteView& image, uint32_t first, uint32_t count);
