/*
 * Builds COFF object files in memory for the tests and hands them on to be written to disk.
 * coffFile allocates the zeroed headers, fills them by offset through put16 and put32, then
 * appends the raw data. Its two loops must visit the sections in the same order, because the first
 * records the file offsets at which the second places the bytes.
 */
#include "coff_writer.h"

#include "support/program_runner.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void put32(std::vector<uint8_t>& out, uint32_t at, uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

constexpr uint32_t kFileHeader = 22;
constexpr uint32_t kOptionalHeader = 28;
constexpr uint32_t kSectionHeader = 40;

}  // namespace

std::vector<uint8_t> coffFile(const std::vector<CoffSection>& sections, uint16_t targetId) {
    const uint32_t tableStart = kFileHeader + kOptionalHeader;
    // Running file offset of the next raw data; with three sections it starts at 50 + 3 * 40 =
    // 170.
    uint32_t dataAt = tableStart + kSectionHeader * static_cast<uint32_t>(sections.size());
    std::vector<uint8_t> out(dataAt, 0);
    put16(out, 0, 0x00C2);  // version ID, not read
    put16(out, 2, static_cast<uint32_t>(sections.size()));
    put16(out, 16, kOptionalHeader);
    put16(out, 20, targetId);
    for (size_t i = 0; i < sections.size(); ++i) {
        const CoffSection& s = sections[i];
        const uint32_t header = tableStart + kSectionHeader * static_cast<uint32_t>(i);
        const char name[8] = {'.', 's', 'e', 'c', static_cast<char>('0' + i % 10), 0, 0, 0};
        for (int k = 0; k < 8; ++k) out[header + k] = static_cast<uint8_t>(name[k]);
        put32(out, header + 8, static_cast<uint32_t>(s.address));
        put32(out, header + 12, static_cast<uint32_t>(s.address));
        // A claimed size changes this field alone, so the header can disagree with the bytes that
        // follow.
        put32(out, header + 16, s.sizeWords.value_or(static_cast<uint32_t>(s.data.size() / 2)));
        put32(out, header + 20, s.rawOffset.value_or(dataAt));
        out[header + 39] = s.memoryPage;
        // A section with its own rawOffset takes no room, as its data is not appended below.
        if (!s.rawOffset) dataAt += static_cast<uint32_t>(s.data.size());
    }
    for (const CoffSection& s : sections) {
        if (!s.rawOffset) out.insert(out.end(), s.data.begin(), s.data.end());
    }
    return out;
}

std::vector<uint8_t> sectionData(uint32_t words, uint16_t seed) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < words; ++i) {
        // The sum wraps at 16 bits: seed 0xFFFF gives 0xFFFF, then 0.
        const uint16_t w = static_cast<uint16_t>(seed + i);
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

std::string writeCoffFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    return writeTempFile(name, std::string(bytes.begin(), bytes.end()));
}
