#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_view.h"
#include "core/firmware_constants.h"

// A bootloader answer shown as its 16-bit words, decoded once: its record
// (boot_records.h) and both text forms below are rendered from it.
//
//   0 word 0 (2, low byte first) | 2 word 1 (2) | ... | a lone last byte
//
// A word that equals a firmware constant carries the constant's name, by
// which every form shows it, so a reply echoing a constant never reveals it.
struct BootAnswerWord {
    uint32_t value = 0;
    const char* constant = nullptr;  // null when the word equals none
};
struct BootAnswer {
    std::vector<BootAnswerWord> words;
    std::optional<uint8_t> lastByte;  // an odd last byte, which is no word
};

BootAnswer decodeBootAnswer(const FirmwareConstants& constants, const ByteView& payload);

// " %d," for each word (" NAME," for a constant), then a line end; the lone
// byte is not shown.
std::string bootAnswerWordsText(const BootAnswer& answer);

// "%02x%02x" for each word in the order of its bytes ("<NAME>" for a
// constant), then the lone byte as "%02x", then a line end.
std::string bootAnswerBytesText(const BootAnswer& answer);
