#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One section of a COFF file written by coffFile.  The size in words is
// data.size() / 2 unless sizeWords says otherwise; the raw data lands after
// the section headers unless rawOffset places it elsewhere.
struct CoffSection {
    CoffSection(int32_t at, std::vector<uint8_t> bytes, uint8_t page = 0)
        : address(at), data(std::move(bytes)), memoryPage(page) {}
    CoffSection& claimingWords(uint32_t words) {
        sizeWords = words;
        return *this;
    }
    CoffSection& withDataAt(uint32_t offset) {
        rawOffset = offset;
        return *this;
    }

    int32_t address;  // words
    std::vector<uint8_t> data;
    uint8_t memoryPage;
    std::optional<uint32_t> sizeWords;
    std::optional<uint32_t> rawOffset;
};

// A COFF object file of the DSP tools: 22-byte file header, a 28-byte optional
// header, 40-byte section headers, then the raw data of each section in turn.
std::vector<uint8_t> coffFile(const std::vector<CoffSection>& sections, uint16_t targetId = 146);

// `words` 16-bit words of recognisable data: word i holds seed + i.
std::vector<uint8_t> sectionData(uint32_t words, uint16_t seed);

// Writes bytes to a fresh temporary file; returns its path.
std::string writeCoffFile(const std::string& name, const std::vector<uint8_t>& bytes);
