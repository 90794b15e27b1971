#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/input_file.h"
#include "firmware/image_pages.h"
#include "firmware/image_source.h"

// Why a COFF file gave no image.
enum class CoffProblem {
    None,
    CannotOpen,          // the file cannot be opened or read
    NotRegularFile,      // a FIFO, device or directory: it would block or never end
    FileTooLarge,        // more than kMaxFileBytes
    ShortHeader,         // fewer than 22 bytes of file header
    WrongTarget,         // target ID is not 146
    ShortSectionTable,   // the file ends inside a section header
    SectionOutsideFile,  // a loaded section's raw data reaches past the end of the file
    NoLoadableSection,   // nothing to program
    SectionWraps,        // address + size passes 2^32 words
    SectionBelowFlash,   // starts below kLowestLoadAddress and reaches into the flash
    SectionBeyondFlash,  // ends more than kMaxImageBytes above the lowest loaded section
};

// Why a COFF file gave no image: the problem and, where one section is at
// fault, that section, so that the reason can name it.
struct CoffRefusal {
    CoffProblem problem = CoffProblem::None;
    uint32_t section = 0;  // its place in the section table, from 1
    std::string name;      // as the file spells it, up to 8 characters
    uint32_t address = 0;  // words, as the header holds them
    uint32_t words = 0;
    InputFile opened;  // CannotOpen, NotRegularFile, FileTooLarge: what the open found
};

// The text the boot command prints for a problem (no line end).
const char* coffProblemText(CoffProblem problem);

// The refusal in words without the file name: the problem's text, and for a
// section at fault its number, name and word range first.
std::string coffRefusalText(const CoffRefusal& refusal);

// One line naming the file and why it gives no image (no line end).
std::string coffRefusalReason(const char* path, const CoffRefusal& refusal);

// A flash image read from a COFF object file of the DSP tools (16-bit words,
// little-endian): every section in program memory at word address 0x1000 or
// above, placed at its address relative to the lowest one, 0xFF in between
// and up to the next 512-byte page boundary.
class CoffImage : public ImageSource {
  public:
    struct Section {
        uint32_t fileOffset;  // raw data
        uint32_t bytes;       // twice the size in words
        int32_t address;      // word address
        uint32_t number;      // place in the section table, from 1
        std::string name;
    };

    // The image of the file at path, or null (with the reason in *problem
    // when given).  The caller owns the result.  Only a regular file of at
    // most kMaxFileBytes is read, and the open never waits (a FIFO with no
    // writer would hold a plain open until a signal).
    static CoffImage* open(const char* path, CoffProblem* problem = nullptr);
    static CoffImage* open(const char* path, CoffRefusal& refusal);
    // The same from an open file, which the image takes over (it is closed
    // when there is no image).
    static CoffImage* read(FILE* file, CoffProblem* problem = nullptr);
    static CoffImage* read(FILE* file, CoffRefusal& refusal);
    ~CoffImage() override;
    CoffImage(const CoffImage&) = delete;
    CoffImage& operator=(const CoffImage&) = delete;

    ByteView image() override;
    void close() override;

    static constexpr uint16_t kTargetId = 146;
    // The flash starts here: program memory below it is RAM or boot ROM.
    static constexpr int32_t kLowestLoadAddress = 0x1000;
    // The most the image may span from its lowest section (image_pages.h).
    static constexpr uint32_t kMaxImageBytes = kMaxImagePages * kFlashPageBytes;
    // Only the headers and the loaded sections are read, never the whole
    // file; the bound stops absurd files only.  A debug build carries symbol,
    // relocation, line-number and string tables beside its sections, a few
    // times their size: 16 MiB holds the largest image (4 MiB) and three
    // times as much of those tables.
    static constexpr off_t kMaxFileBytes = off_t{16} << 20;

    FILE* file = nullptr;
    std::vector<Section> sections;
    uint32_t base = 0;   // word address of image byte 0
    uint32_t size = 0;   // bytes, a multiple of 512
    uint32_t pages = 0;  // size / 512
    std::vector<uint8_t> bytes;

  private:
    explicit CoffImage(FILE* f) : file(f) {}
    CoffRefusal load();
};
