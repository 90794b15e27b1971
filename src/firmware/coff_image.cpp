#include "firmware/coff_image.h"

#include <algorithm>
#include <cctype>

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

// The name field as text: up to the first NUL, anything unprintable as '?'
// (a long name lives in the string table and leaves this field unprintable).
std::string sectionName(const uint8_t* field) {
    std::string name;
    for (int i = 0; i < 8 && field[i] != 0; ++i)
        name += std::isprint(field[i]) ? static_cast<char>(field[i]) : '?';
    return name;
}

// The file for reading, as openInputFile opens one (never waiting, regular
// files only) but with the firmware image's own size bound, which is far
// above the one for scripts and setpoint files.
CoffProblem openProblem(const InputFile& opened) {
    switch (opened.outcome) {
        case InputFile::Outcome::NotRegular:
            return CoffProblem::NotRegularFile;
        case InputFile::Outcome::TooLarge:
            return CoffProblem::FileTooLarge;
        case InputFile::Outcome::Unopened:
        case InputFile::Outcome::Opened:
            break;
    }
    return CoffProblem::CannotOpen;
}

std::string hexWord(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

const char* coffProblemText(CoffProblem problem) {
    switch (problem) {
        case CoffProblem::None:
            return "no problem";
        case CoffProblem::CannotOpen:
            return "cannot open or read the file";
        case CoffProblem::NotRegularFile:
            return "not a regular file";
        case CoffProblem::FileTooLarge:
            return "file larger than 16 MiB";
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
        case CoffProblem::SectionWraps:
            return "wraps past the end of the 32-bit address space";
        case CoffProblem::SectionBelowFlash:
            return "starts below the flash at 0x1000 and reaches into it";
        case CoffProblem::SectionBeyondFlash:
            return "lies beyond the flash: the image may span 4 MiB (8192 pages)";
    }
    return "unknown problem";
}

std::string coffRefusalText(const CoffRefusal& refusal) {
    if (refusal.section == 0) return coffProblemText(refusal.problem);
    std::string text = "section " + std::to_string(refusal.section);
    if (!refusal.name.empty()) text += " (" + refusal.name + ")";
    text += " at words " + hexWord(refusal.address) + "-" +
            hexWord(uint64_t{refusal.address} + refusal.words - 1) + " ";
    if (refusal.problem == CoffProblem::SectionOutsideFile)
        return text + "has its data outside the file";
    return text + coffProblemText(refusal.problem);
}

std::string coffRefusalReason(const char* path, const CoffRefusal& refusal) {
    switch (refusal.problem) {
        case CoffProblem::NotRegularFile:
            return refusedInputFileReason("firmware image", path, refusal.opened);
        case CoffProblem::CannotOpen:
            // The open's own error when the open failed; a file that opened
            // but could not be read is said by the problem's text.
            if (refusal.opened.outcome == InputFile::Outcome::Unopened && refusal.opened.error != 0)
                return refusedInputFileReason("firmware image", path, refusal.opened);
            break;
        case CoffProblem::FileTooLarge:
            return std::string("firmware image ") + path + " holds " +
                   std::to_string(refusal.opened.size) + " bytes, more than the " +
                   std::to_string(CoffImage::kMaxFileBytes) + " a firmware image may have";
        default:
            break;
    }
    return std::string("firmware image ") + path + " refused: " + coffRefusalText(refusal);
}

CoffImage* CoffImage::open(const char* path, CoffProblem* problem) {
    CoffRefusal refusal;
    CoffImage* image = open(path, refusal);
    if (problem) *problem = refusal.problem;
    return image;
}

CoffImage* CoffImage::open(const char* path, CoffRefusal& refusal) {
    refusal = CoffRefusal{};
    refusal.opened = openInputFile(path, CoffImage::kMaxFileBytes);
    if (refusal.opened.outcome != InputFile::Outcome::Opened) {
        refusal.problem = openProblem(refusal.opened);
        return nullptr;
    }
    FILE* file = refusal.opened.file;
    refusal.opened.file = nullptr;  // the image owns it now
    return read(file, refusal);
}

CoffImage* CoffImage::read(FILE* file, CoffProblem* problem) {
    CoffRefusal refusal;
    CoffImage* image = read(file, refusal);
    if (problem) *problem = refusal.problem;
    return image;
}

CoffImage* CoffImage::read(FILE* file, CoffRefusal& refusal) {
    CoffImage* image = new CoffImage(file);
    const InputFile opened = refusal.opened;
    refusal = image->load();
    refusal.opened = opened;
    if (refusal.problem != CoffProblem::None) {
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

CoffRefusal CoffImage::load() {
    CoffRefusal refusal;
    const auto refused = [&refusal](CoffProblem problem) {
        refusal.problem = problem;
        return refusal;
    };
    uint8_t header[kFileHeaderBytes];
    if (!readAt(file, 0, header, sizeof header)) return refused(CoffProblem::ShortHeader);
    ByteReader fields(ByteView(header, sizeof header));
    fields.skip(2);
    const uint32_t sectionCount = fields.readWord16();
    fields.skip(16);
    if (fields.readWord16() != kTargetId) return refused(CoffProblem::WrongTarget);

    if (fseeko(file, 0, SEEK_END) != 0) return refused(CoffProblem::CannotOpen);
    const off_t end = ftello(file);
    if (end < 0) return refused(CoffProblem::CannotOpen);
    const uint64_t fileBytes = static_cast<uint64_t>(end);

    // A program-memory section that cannot lie wholly in the flash is a
    // damaged header or a wrong link: leaving it out would program the rest
    // and report success, so the whole file is refused, naming the section.
    for (uint32_t i = 0; i < sectionCount; ++i) {
        uint8_t raw[kSectionHeaderBytes];
        if (!readAt(file, kSectionTableOffset + uint64_t{kSectionHeaderBytes} * i, raw,
                    sizeof raw)) {
            return refused(CoffProblem::ShortSectionTable);
        }
        ByteReader section(ByteView(raw, sizeof raw));
        section.skip(12);
        const uint32_t address = section.readWord32();
        const uint32_t words = section.readWord32();
        const uint32_t fileOffset = section.readWord32();
        const uint8_t memoryPage = raw[39];
        if (memoryPage != 0 || words == 0) continue;
        const auto sectionRefused = [&](CoffProblem problem) {
            refusal.section = i + 1;
            refusal.name = sectionName(raw);
            refusal.address = address;
            refusal.words = words;
            return refused(problem);
        };
        if (uint64_t{address} + words > (uint64_t{1} << 32))
            return sectionRefused(CoffProblem::SectionWraps);
        // The address is signed: a section below the flash (RAM, boot ROM)
        // is not programmed, unless it reaches into the flash.
        const int32_t signedAddress = static_cast<int32_t>(address);
        if (signedAddress < kLowestLoadAddress) {
            if (int64_t{signedAddress} + words > kLowestLoadAddress)
                return sectionRefused(CoffProblem::SectionBelowFlash);
            continue;
        }
        const uint64_t sectionBytes = uint64_t{words} * 2;
        if (sectionBytes > kMaxImageBytes) return sectionRefused(CoffProblem::SectionBeyondFlash);
        if (fileOffset + sectionBytes > fileBytes)
            return sectionRefused(CoffProblem::SectionOutsideFile);
        sections.push_back({fileOffset, static_cast<uint32_t>(sectionBytes), signedAddress, i + 1,
                            sectionName(raw)});
    }
    if (sections.empty()) return refused(CoffProblem::NoLoadableSection);

    int64_t low = 0xFFFF;
    int64_t high = 0;
    for (const Section& s : sections) {
        low = std::min<int64_t>(low, s.address);
        high = std::max<int64_t>(high, int64_t{s.address} + s.bytes / 2);
    }
    for (const Section& s : sections) {
        if ((int64_t{s.address} + s.bytes / 2 - low) * 2 <= kMaxImageBytes) continue;
        refusal.section = s.number;
        refusal.name = s.name;
        refusal.address = static_cast<uint32_t>(s.address);
        refusal.words = s.bytes / 2;
        return refused(CoffProblem::SectionBeyondFlash);
    }
    const uint64_t spanBytes = static_cast<uint64_t>(high - low) * 2;
    const uint64_t imageBytes =
        (spanBytes + kFlashPageBytes - 1) / kFlashPageBytes * kFlashPageBytes;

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
    return refusal;
}
