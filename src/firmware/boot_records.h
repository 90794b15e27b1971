#pragma once

#include <cstdint>

#include "core/byte_view.h"
#include "core/firmware_constants.h"
#include "core/record.h"

// The answers of the bootloader and flash-buffer words as record values
// (--json).

// The 16-bit words of an answer, low byte first, one entry each: {value,
// constant}.  A word that equals a firmware constant is written by the
// constant's name with value null, as the text forms show it, so a reply
// echoing a constant never reveals it; otherwise constant is null.  A lone
// last byte is no word.
RecordValue answerWords(const FirmwareConstants& constants, const ByteView& payload);
