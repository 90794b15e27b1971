#pragma once

#include "core/byte_view.h"

// A firmware image ready to be programmed: a whole number of 512-byte flash
// pages, page 0 first.
class ImageSource {
  public:
    virtual ~ImageSource() = default;
    virtual ByteView image() = 0;
    // Releases the underlying file; the image stays usable.
    virtual void close() {}
};
