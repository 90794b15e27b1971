#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "protocol/session.h"
#include "protocol/target.h"

// Fills the buffer with the pattern, stores it into the page, loads the page
// back and reads it, handing the line of each step to `steps` as soon as the
// step is done.  Every step runs whatever the one before it gave.  True when
// all `length` bytes read back as the pattern.
using SelfTestSteps = std::function<void(std::string_view line)>;
bool bufferSelfTest(Session& session, const Target& target, int32_t pattern, int32_t length,
                    int32_t page, const SelfTestSteps& steps);
