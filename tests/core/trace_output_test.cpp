#include "core/trace_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string traced(const ByteView& bytes) {
    // Traces go to standard error: standard output is the commands' data.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    traceBytes(bytes);
    std::fflush(stdout);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return err;
}

TEST(TraceOutput, BytesAreLowerCaseHexPairsOnOneLine) {
    const uint8_t bytes[] = {0x7E, 0x00, 0x0A, 0xFF};
    EXPECT_EQ(traced(ByteView(bytes, 4)), "7e000aff\n");
    EXPECT_EQ(traced(ByteView()), "\n");
}

TEST(TraceOutput, NestedScopesWithholdTheBytesUntilTheLastCloses) {
    const uint8_t bytes[] = {0xA5, 0xC3};
    {
        WithheldTrace outer;
        {
            WithheldTrace inner;
            EXPECT_EQ(traced(ByteView(bytes, 2)), "(2 bytes withheld: firmware constant)\n");
        }
        EXPECT_TRUE(traceWithheld());
        EXPECT_EQ(traced(ByteView(bytes, 2)), "(2 bytes withheld: firmware constant)\n");
    }
    EXPECT_FALSE(traceWithheld());
    EXPECT_EQ(traced(ByteView(bytes, 2)), "a5c3\n");
}

}  // namespace
