#include "cli/command_word.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandWord, PacksTheFirstFourCharactersFirstHighest) {
    struct Case {
        const char* word;
        uint32_t value;
    };
    const Case cases[] = {
        {"boot", 0x626F6F74},
        {"inv", 0x00696E76},
        {"zb", 0x00007A62},
        {"status", 0x73746174},
        {"", 0},
        {nullptr, 0},
        {"STAT", 0x53544154},
        {"\xe9", 0xFFFFFFE9},  // a byte above 0x7F widens signed
        {"a\xe9", 0xFFFFFFE9},
        {"\xe9zzz", 0xE97A7A7A},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandWord(c.word), c.value) << (c.word ? c.word : "(null)");
    }
    EXPECT_NE(commandWord("sets"), commandWord("set"));
    EXPECT_EQ(commandWord("sleep"), commandWord("slee"));
}

}  // namespace
