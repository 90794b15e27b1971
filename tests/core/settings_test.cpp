#include "core/settings.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Settings, ResetRestoresTheStartValues) {
    verbosity = 7;
    traceBits = 7;
    timeout = 5;
    retries = 9;
    targetTurbine = 3;
    sequenceNumber = 1000;

    uint32_t before = static_cast<uint32_t>(std::time(nullptr)) & 0x3F;
    resetSettings();
    uint32_t after = static_cast<uint32_t>(std::time(nullptr)) & 0x3F;

    EXPECT_EQ(verbosity, 0u);
    EXPECT_EQ(traceBits, 0u);
    EXPECT_EQ(timeout, 1800u);
    EXPECT_EQ(retries, 4u);
    EXPECT_EQ(targetTurbine, 0u);
    // The low six bits of the calendar second: starts within one second, or
    // 64 seconds apart, begin with the same number.
    EXPECT_TRUE(sequenceNumber == before || sequenceNumber == after) << sequenceNumber;
}

}  // namespace
