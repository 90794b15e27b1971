// libFuzzer entry over the COFF reader: any bytes, read as a file from memory.
// An image that results must be whole pages within the size limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "firmware/coff_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fmemopen wants a writable buffer of at least one byte.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.empty()) bytes.push_back(0);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return 0;
    std::unique_ptr<CoffImage> image(CoffImage::read(file));
    if (!image) return 0;
    const ByteView view = image->image();
    if (view.length == 0 || view.length % 512 != 0 || view.length > CoffImage::kMaxImageBytes) {
        std::abort();
    }
    image->close();
    return 0;
}
