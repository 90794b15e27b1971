#include "firmware/image_pages.h"

#include <cstring>

#include "core/crc16.h"

uint32_t imagePageCount(const ByteView& image) {
    return (image.length + kFlashPageBytes - 1) / kFlashPageBytes;
}

ImagePage::ImagePage(const ByteView& image, uint32_t n) {
    const uint32_t start = n * kFlashPageBytes;
    const uint32_t available = start < image.length ? image.length - start : 0;
    if (available >= kFlashPageBytes) {
        view_ = ByteView(image.data + start, kFlashPageBytes);
        return;
    }
    std::memset(padded_, 0xFF, sizeof padded_);
    if (available) std::memcpy(padded_, image.data + start, available);
    view_ = ByteView(padded_, kFlashPageBytes);
}

uint16_t imagePagesCrc(const ByteView& image, uint32_t first, uint32_t count) {
    Crc16 crc;
    for (uint32_t n = first; n < first + count; ++n) crc.update(ImagePage(image, n).view());
    return crc.value();
}
