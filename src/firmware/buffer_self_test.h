#pragma once

#include <cstdint>

#include "protocol/session.h"
#include "protocol/target.h"

// Fills the buffer with the pattern, stores it into the page, loads the page
// back and reads it, reporting each step.  Every step runs whatever the one
// before it gave.  True when all `length` bytes read back as the pattern.
// With SelfTestSteps::Quiet nothing is printed (the --json form).
enum class SelfTestSteps { Printed, Quiet };
bool bufferSelfTest(Session& session, const Target& target, int32_t pattern, int32_t length,
                    int32_t page, SelfTestSteps steps = SelfTestSteps::Printed);
