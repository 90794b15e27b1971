#include "core/trace_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string traced(const ByteView& bytes, bool withheld = false) {
    // Traces go to standard error: standard output is the commands' data.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    traceBytes(bytes, withheld);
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

TEST(TraceOutput, WithheldBytesShowOnlyTheirCount) {
    const uint8_t bytes[] = {0xA5, 0xC3};
    EXPECT_EQ(traced(ByteView(bytes, 2), true), "(2 bytes withheld: firmware constant)\n");
}

TEST(TraceOutput, NestedScopesCountUntilTheLastCloses) {
    int depth = 0;
    {
        WithheldTrace outer(depth);
        {
            WithheldTrace inner(depth);
            EXPECT_EQ(depth, 2);
        }
        EXPECT_EQ(depth, 1);
    }
    EXPECT_EQ(depth, 0);
}

}  // namespace
