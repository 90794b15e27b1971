#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/firmware_constants.h"

// One 16-bit firmware constant as it may travel in a packet word, under a
// name that tells it apart from every other (the two halt/reset guards have
// one each).  Recordings name a masked word by it, and a replay puts the
// value of its own environment back by it, so no value is written anywhere.
struct FirmwareConstantWord {
    std::string_view name;
    uint16_t value;
};

// Every 16-bit constant, the confirmations first (as firmwareConstantName
// takes them, so a value shared by two gets the same name there and here).
std::vector<FirmwareConstantWord> firmwareConstantWords(const FirmwareConstants& constants);

// The name of the constant equal to word, or empty.
std::string_view firmwareConstantWordName(const FirmwareConstants& constants, uint16_t word);

// The value of the constant of that name; false when no constant has it.
bool firmwareConstantWordValue(const FirmwareConstants& constants, std::string_view name,
                               uint16_t& value);
