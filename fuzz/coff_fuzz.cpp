// libFuzzer entry over the COFF reader: any bytes, read as a file from memory.
// An image that results must be whole pages within the size limit, and the
// reader must say why when there is none.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "firmware/buffer_requests.h"
#include "firmware/coff_image.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fmemopen wants a writable buffer of at least one byte.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.empty()) bytes.push_back(0);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return 0;
    CoffProblem problem = CoffProblem::None;
    std::unique_ptr<CoffImage> image(CoffImage::read(file, &problem));
    if (!image) {
        mustHold(problem != CoffProblem::None);
        return 0;
    }
    mustHold(problem == CoffProblem::None);
    const ByteView view = image->image();
    mustHold(view.length != 0 && view.length % kFlashPageBytes == 0);
    mustHold(view.length <= CoffImage::kMaxImageBytes);
    mustHold(image->pages * kFlashPageBytes == view.length);
    image->close();
    return 0;
}
