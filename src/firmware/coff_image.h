#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "firmware/image_source.h"

// Why a COFF file gave no image.
enum class CoffProblem {
    None,
    CannotOpen,          // the file cannot be opened or read
    ShortHeader,         // fewer than 22 bytes of file header
    WrongTarget,         // target ID is not 146
    ShortSectionTable,   // the file ends inside a section header
    SectionOutsideFile,  // a loaded section's raw data reaches past the end of the file
    NoLoadableSection,   // nothing to program
    ImageTooLarge,       // the sections span more than kMaxImageBytes
};

// The text the boot command prints for a problem (no line end).
const char* coffProblemText(CoffProblem problem);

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
    };

    // The image of the file at path, or null (with the reason in *problem
    // when given).  The caller owns the result.
    static CoffImage* open(const char* path, CoffProblem* problem = nullptr);
    // The same from an open file, which the image takes over (it is closed
    // when there is no image).
    static CoffImage* read(FILE* file, CoffProblem* problem = nullptr);
    ~CoffImage() override;
    CoffImage(const CoffImage&) = delete;
    CoffImage& operator=(const CoffImage&) = delete;

    ByteView image() override;
    void close() override;

    static constexpr uint16_t kTargetId = 146;
    static constexpr int32_t kLowestLoadAddress = 0x1000;
    // Far above any inverter's flash; a larger span means a damaged file, not
    // a reason to allocate gigabytes.
    static constexpr uint32_t kMaxImageBytes = 4u << 20;

    FILE* file = nullptr;
    std::vector<Section> sections;
    uint32_t base = 0;   // word address of image byte 0
    uint32_t size = 0;   // bytes, a multiple of 512
    uint32_t pages = 0;  // size / 512
    std::vector<uint8_t> bytes;

  private:
    explicit CoffImage(FILE* f) : file(f) {}
    CoffProblem load();
};
