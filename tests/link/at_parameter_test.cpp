#include <gtest/gtest.h>

#include "cli/command_args.h"
#include "link/radio_configuration.h"
#include "support/hex_bytes.h"

namespace {

TEST(AtParameter, AppendsTheBytesOfNumbersAndTexts) {
    struct Case {
        const char* line;
        const char* appended;
    };
    const Case cases[] = {
        {"5", "05"},
        {"300", "2c"},
        {"300/2", "01 2c"},
        {"0x123/4", "00 00 01 23"},
        {"7/9", "00 00 00 07"},
        {"010/2", "00 08"},  // octal like every number of a command line
        {"-1/2", "ff ff"},
        {"5/0", ""},
        {"\"NODE1\"", "4e 4f 44 45 31 00"},
        {"\"A\\x42\"", "41 42 00"},
    };
    for (const Case& c : cases) {
        LineArgs args;
        args.set(c.line);
        ByteBuffer out;
        EXPECT_TRUE(parseAtParameter(out, args)) << c.line;
        EXPECT_EQ(hexString(out.view()), c.appended) << c.line;
    }
}

TEST(AtParameter, NoParameterOrANegativeCountAppendsNothing) {
    const char* lines[] = {"", "   ", "abc", "5/-1", "0x10/-3"};
    for (const char* line : lines) {
        LineArgs args;
        args.set(line);
        ByteBuffer out;
        EXPECT_FALSE(parseAtParameter(out, args)) << line;
        EXPECT_EQ(out.length, 0u) << line;
    }
}

}  // namespace
