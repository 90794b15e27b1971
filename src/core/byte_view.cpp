#include "core/byte_view.h"

#include <cstring>

ByteView::ByteView(const char* text)
    : data(reinterpret_cast<const uint8_t*>(text)),
      length(text ? static_cast<uint32_t>(std::strlen(text)) : 0) {}
