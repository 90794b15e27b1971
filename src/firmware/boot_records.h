#pragma once

#include "core/record.h"
#include "firmware/boot_answer.h"

// The answers of the bootloader and flash-buffer words as record values
// (--json).

// The words of an answer, one entry each: {value, constant}.  A word that
// equals a firmware constant is written by the constant's name with value
// null, as the text forms show it; otherwise constant is null.  A lone last
// byte is no word.
RecordValue answerWords(const BootAnswer& answer);
