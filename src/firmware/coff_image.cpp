#include "firmware/coff_image.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "firmware/buffer_requests.h"

namespace {

// File header, 22 bytes, little-endian:
//    0 version ID (2) | 2 section count (2) | 4 time stamp (4) | 8 symbol table offset (4) |
//   12 symbol count (4) | 16 optional header size (2) | 18 flags (2) | 20 target ID (2)
constexpr uint32_t kFileHeaderBytes = 22;
// The optional header is taken to be 28 bytes whatever its size field says.
constexpr uint32_t kSectionTableOffset = 50;

// Section header, 40 bytes, little-endian:
//    0 name (8) | 8 physical address (4) | 12 virtual address, words, signed (4) |
//   16 size, words (4) | 20 raw data offset (4) | 24 relocation offset (4) |
//   28 line-number offset (4) | 32 relocation count (2) | 34 line-number count (2) |
//   36 flags (2) | 38 reserved (1) | 39 memory page (1), 0 = program memory
constexpr uint32_t kSectionHeaderBytes = 40;

bool readAt(FILE* file, uint64_t offset, uint8_t* out, size_t count) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, count, file) == count;
}

}  // namespace

const char* coffProblemText(CoffProblem problem) {
    switch (problem) {
        case CoffProblem::None:
            return "no problem";
        case CoffProblem::CannotOpen:
            return "cannot open or read the file";
        case CoffProblem::ShortHeader:
            return "file too short for a COFF header";
        case CoffProblem::WrongTarget:
            return "not a COFF file for the inverter's processor (target ID is not 146)";
        case CoffProblem::ShortSectionTable:
            return "file ends inside its section headers";
        case CoffProblem::SectionOutsideFile:
            return "a section's data lies outside the file";
        case CoffProblem::NoLoadableSection:
            return "no loadable section (program memory at 0x1000 or above)";
        case CoffProblem::ImageTooLarge:
            return "sections span more than 4 MiB";
    }
    return "unknown problem";
}

CoffImage* CoffImage::open(const char* path, CoffProblem* problem) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        if (problem) *problem = CoffProblem::CannotOpen;
        return nullptr;
    }
    return read(file, problem);
}

CoffImage* CoffImage::read(FILE* file, CoffProblem* problem) {
    CoffImage* image = new CoffImage(file);
    const CoffProblem found = image->load();
    if (problem) *problem = found;
    if (found != CoffProblem::None) {
        delete image;  // closes the file
        return nullptr;
    }
    return image;
}

CoffImage::~CoffImage() {
    close();
}

ByteView CoffImage::image() {
    return ByteView(bytes.data(), size);
}

void CoffImage::close() {
    if (file) std::fclose(file);
    file = nullptr;
}

CoffProblem CoffImage::load() {
    uint8_t header[kFileHeaderBytes];
    if (!readAt(file, 0, header, sizeof header)) return CoffProblem::ShortHeader;
    ByteReader fields(ByteView(header, sizeof header));
    fields.skip(2);
    const uint32_t sectionCount = fields.readWord16();
    fields.skip(16);
    if (fields.readWord16() != kTargetId) return CoffProblem::WrongTarget;

    if (fseeko(file, 0, SEEK_END) != 0) return CoffProblem::CannotOpen;
    const off_t end = ftello(file);
    if (end < 0) return CoffProblem::CannotOpen;
    const uint64_t fileBytes = static_cast<uint64_t>(end);

    for (uint32_t i = 0; i < sectionCount; ++i) {
        uint8_t raw[kSectionHeaderBytes];
        if (!readAt(file, kSectionTableOffset + uint64_t{kSectionHeaderBytes} * i, raw,
                    sizeof raw)) {
            return CoffProblem::ShortSectionTable;
        }
        ByteReader section(ByteView(raw, sizeof raw));
        section.skip(12);
        const int32_t address = static_cast<int32_t>(section.readWord32());
        const uint32_t words = section.readWord32();
        const uint32_t fileOffset = section.readWord32();
        const uint8_t memoryPage = raw[39];
        if (memoryPage != 0 || address < kLowestLoadAddress || words == 0) continue;
        const uint64_t sectionBytes = uint64_t{words} * 2;
        if (sectionBytes > kMaxImageBytes) return CoffProblem::ImageTooLarge;
        if (fileOffset + sectionBytes > fileBytes) return CoffProblem::SectionOutsideFile;
        sections.push_back({fileOffset, static_cast<uint32_t>(sectionBytes), address});
    }
    if (sections.empty()) return CoffProblem::NoLoadableSection;

    int64_t low = 0xFFFF;
    int64_t high = 0;
    for (const Section& s : sections) {
        low = std::min<int64_t>(low, s.address);
        high = std::max<int64_t>(high, int64_t{s.address} + s.bytes / 2);
    }
    const uint64_t spanBytes = static_cast<uint64_t>(high - low) * 2;
    const uint64_t imageBytes =
        (spanBytes + kFlashPageBytes - 1) / kFlashPageBytes * kFlashPageBytes;
    if (imageBytes > kMaxImageBytes) return CoffProblem::ImageTooLarge;

    base = static_cast<uint32_t>(low);
    size = static_cast<uint32_t>(imageBytes);
    pages = size / kFlashPageBytes;
    bytes.assign(size, 0xFF);
    // In header order, so a later section overwrites an earlier one where
    // they overlap.  A short read leaves the rest of the section 0xFF.
    for (const Section& s : sections) {
        const uint64_t at = (int64_t{s.address} - low) * 2;
        if (fseeko(file, static_cast<off_t>(s.fileOffset), SEEK_SET) != 0) continue;
        if (std::fread(bytes.data() + at, 1, s.bytes, file) != s.bytes) continue;
    }
    return CoffProblem::None;
}
