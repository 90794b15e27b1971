#pragma once
#include <cstdint>

#include "core/byte_view.h"
#include "firmware/buffer_requests.h"

// A firmware image as the flash holds it: 512-byte pages numbered from 0 at
// the start of the image.  An image that ends inside a page is completed with
// erased flash (0xFF), so both sides compute their CRCs over the same bytes.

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
