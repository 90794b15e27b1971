#include "cli/command_args.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Program-argument style strings, kept alive with a null entry after them.
struct Strings {
    explicit Strings(std::vector<std::string> words) : storage(std::move(words)) {
        for (std::string& s : storage) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(storage.size()); }
    char** array() { return pointers.data(); }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

TEST(LineArgs, IntegersTakeCommasAndBlanksBetweenThem) {
    LineArgs a;
    int32_t v = 0;
    a.set("1,2,3");
    for (int expected : {1, 2, 3}) {
        ASSERT_TRUE(a.getInt(v));
        EXPECT_EQ(v, expected);
    }
    EXPECT_FALSE(a.hasMore());

    a.set("1, 2");
    ASSERT_TRUE(a.getInt(v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(a.getInt(v));
    EXPECT_EQ(v, 2);

    // A blank before the comma leaves the comma as the next character.
    a.set("1 ,2");
    ASSERT_TRUE(a.getInt(v));
    EXPECT_EQ(v, 1);
    v = 77;
    EXPECT_FALSE(a.getInt(v));
    EXPECT_EQ(v, 77);
    EXPECT_EQ(a.peek(), ',');
}

TEST(LineArgs, IntegerConversionFollowsTheAutomaticBase) {
    struct Case {
        const char* text;
        int32_t value;
        char next;  // the character the cursor stands on afterwards
    };
    const Case cases[] = {
        {"0x1F", 31, 0},
        {"010 x", 8, 'x'},
        {"-5", -5, 0},
        {"12ab,7", 12, '7'},
        {"-", 0, 0},
        {"09", 0, 0},
        {"99999999999", INT32_MAX, 0},
        {"-99999999999", INT32_MIN, 0},
        // only 15 characters are kept: the digits after them are dropped
        {"1234567890123456789 z", INT32_MAX, 'z'},
    };
    for (const Case& c : cases) {
        LineArgs a;
        a.set(c.text);
        int32_t v = 0;
        ASSERT_TRUE(a.getInt(v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(a.peek(), c.next) << c.text;
    }
}

TEST(LineArgs, NumbersAreRefusedWithoutMoving) {
    for (const char* text : {"abc", ",1", "", ".5", "\xc3\xa9 5"}) {
        LineArgs a;
        a.set(text);
        int32_t v = 42;
        EXPECT_FALSE(a.getInt(v)) << text;
        EXPECT_EQ(v, 42);
        EXPECT_EQ(a.position, text);
    }
    LineArgs a;
    float f = 1.5f;
    a.set("abc");
    EXPECT_FALSE(a.getFloat(f));
    EXPECT_EQ(f, 1.5f);
    a.set(nullptr);
    EXPECT_FALSE(a.getFloat(f));
    EXPECT_FALSE(a.hasMore());
}

TEST(LineArgs, FloatsTakeTheLeadingPartOfAWord) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {".5", 0.5f}, {"1e3", 1000.0f}, {"2x", 2.0f}, {"-1.25,9", -1.25f}, {"1e60", HUGE_VALF}};
    for (const Case& c : cases) {
        LineArgs a;
        a.set(c.text);
        float f = 0;
        ASSERT_TRUE(a.getFloat(f)) << c.text;
        EXPECT_EQ(f, c.value) << c.text;
    }
    LineArgs a;
    a.set(".5");
    EXPECT_FALSE(a.isNumber());  // a point does not make a number here
    a.set("-x");
    EXPECT_TRUE(a.isNumber());
}

TEST(LineArgs, WordsAreCutToTheBufferAndTheRestPassedOver) {
    LineArgs a;
    a.set("abcdef ghi");
    char word[4];
    ASSERT_TRUE(a.getWord(word, sizeof word, false));
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(a.peek(), 'g');

    char big[16];
    a.set("a,b c");
    ASSERT_TRUE(a.getWord(big, sizeof big, true));
    EXPECT_STREQ(big, "a");
    ASSERT_TRUE(a.getWord(big, sizeof big, false));
    EXPECT_STREQ(big, "b");
    ASSERT_TRUE(a.getWord(big, sizeof big, true));
    EXPECT_STREQ(big, "c");
    EXPECT_FALSE(a.getWord(big, sizeof big, false));

    // Bytes above 0x7F are ordinary word characters.
    a.set("\xc3\xa9t\xc3\xa9\t\xff");
    ASSERT_TRUE(a.getWord(big, sizeof big, false));
    EXPECT_STREQ(big, "\xc3\xa9t\xc3\xa9");
    ASSERT_TRUE(a.getWord(big, sizeof big, false));
    EXPECT_STREQ(big, "\xff");
}

TEST(LineArgs, CountCharRewindAndSkip) {
    LineArgs a;
    a.set("a b  c");
    EXPECT_EQ(a.count(), 3);
    char c = 0;
    ASSERT_TRUE(a.getChar(c));
    EXPECT_EQ(c, 'a');
    ASSERT_TRUE(a.getChar(c));
    EXPECT_EQ(c, ' ');  // getChar does not skip blanks
    EXPECT_EQ(a.count(), 2);
    a.skip();
    EXPECT_EQ(a.peek(), 'c');
    a.skip();
    EXPECT_FALSE(a.hasMore());
    EXPECT_FALSE(a.getChar(c));
    EXPECT_EQ(a.peek(), 0);
    a.rewind();
    EXPECT_EQ(a.peek(), 'a');
    EXPECT_EQ(a.count(), 3);

    a.set("");
    EXPECT_EQ(a.count(), 0);
    LineArgs unset;
    EXPECT_EQ(unset.count(), 0);
    unset.skip();
    unset.rewind();
    EXPECT_FALSE(unset.hasMore());
}

TEST(CommandArgs, QuotedStringsWithEscapes) {
    struct Case {
        const char* text;
        std::string stored;
        char next;
    };
    const Case cases[] = {
        {R"("a\nb" z)", "a\nb", ' '},  // the cursor stays just after the closing quote
        {R"("\x41\x7a")", "Az", 0},
        {R"("\"q\" \\ it's")", "\"q\" \\ it's", 0},
        {R"("\a\b\f\r\t\v")", "\a\b\f\r\t\v", 0},
        {R"("\q!")", "!", 0},    // unknown escape: both characters dropped
        {R"("\xZZ1")", "1", 0},  // malformed x: two characters consumed, nothing stored
        {R"("\x4")", "", 0},     // the closing quote is one of the two consumed
        {R"("open ended)", "open ended", 0},
        {R"(plain word)", "plain", 'w'},
        {R"("" next)", "", ' '},
    };
    for (const Case& c : cases) {
        LineArgs a;
        a.set(c.text);
        char buffer[64];
        ASSERT_TRUE(a.getString(buffer, sizeof buffer)) << c.text;
        EXPECT_EQ(std::string(buffer), c.stored) << c.text;
        EXPECT_EQ(a.peek(), c.next) << c.text;
    }
}

TEST(CommandArgs, QuotedStringStopsAtAFullBufferAndStoresZeroBytes) {
    LineArgs a;
    a.set(R"("abcdef")");
    char small[4];
    ASSERT_TRUE(a.getString(small, sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(a.peek(), 'd');  // the rest stays unread

    a.set(R"("a\0b")");
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 'Q');
    ASSERT_TRUE(a.getString(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0b\0", 4));
    EXPECT_EQ(buffer[4], 'Q');

    // A trailing backslash or a lone x at the end never reads past the text.
    for (const char* text : {"\"ab\\", "\"ab\\x", "\"ab\\x4"}) {
        a.set(text);
        ASSERT_TRUE(a.getString(buffer, sizeof buffer)) << text;
        EXPECT_STREQ(buffer, "ab") << text;
        EXPECT_FALSE(a.hasMore()) << text;
    }
}

// A path that does not fit is not cut to another file's name: it is refused,
// named on standard error and passed over, on a line and in program arguments.
TEST(CommandArgs, PathsThatDoNotFitAreRefusedNotCut) {
    struct Case {
        std::string words;
        PathTaken taken;
        std::string path;
        std::string err;
    };
    const Case cases[] = {
        {"/tmp/a next", PathTaken::Taken, "/tmp/a", ""},
        {"/tmp/abcd next", PathTaken::Taken, "/tmp/abcd", ""},  // 9 characters: the most kept
        {"/tmp/abcde next", PathTaken::TooLong, "",
         "turbinectl: /tmp/abcde: a path of 10 characters, longer than the 9 this command "
         "takes\n"},
        {"", PathTaken::Missing, "", ""},
    };
    for (const Case& c : cases) {
        LineArgs line;
        line.set(c.words.c_str());
        Strings strings(c.words.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{
                                              c.words.substr(0, c.words.find(' ')), "next"});
        ArgvArgs argv(strings.count(), strings.array());
        for (CommandArgs* args :
             {static_cast<CommandArgs*>(&line), static_cast<CommandArgs*>(&argv)}) {
            char path[10];
            std::fill(std::begin(path), std::end(path), 'Q');
            testing::internal::CaptureStderr();
            EXPECT_EQ(args->getPath(path, sizeof path), c.taken) << c.words;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.words;
            EXPECT_STREQ(path, c.path.c_str()) << c.words;
            char next[8] = "";
            args->getWord(next, sizeof next, false);
            EXPECT_STREQ(next, c.words.empty() ? "" : "next") << c.words;
        }
    }
}

TEST(ArgvArgs, CharactersRunOnAcrossStrings) {
    Strings s({"ab", "cd"});
    ArgvArgs a(s.count(), s.array());
    EXPECT_EQ(a.count(), 2);
    std::string read;
    char c = 0;
    while (a.getChar(c)) read += c;
    EXPECT_EQ(read, "abcd");
    EXPECT_FALSE(a.hasMore());
    EXPECT_EQ(a.count(), 0);
    a.rewind();
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a.peek(), 'a');
}

TEST(ArgvArgs, WordsAndNumbersMoveOnToTheNextString) {
    Strings s({"retry 3,4", "0x10", "-2.5", "word"});
    ArgvArgs a(s.count(), s.array());
    char word[8];
    int32_t v = 0;
    float f = 0;
    ASSERT_TRUE(a.getWord(word, sizeof word, false));  // a string with blanks is split at them
    EXPECT_STREQ(word, "retry");
    EXPECT_EQ(a.count(), 4);
    ASSERT_TRUE(a.getInt(v));
    EXPECT_EQ(v, 3);
    ASSERT_TRUE(a.getInt(v));
    EXPECT_EQ(v, 4);
    EXPECT_EQ(a.count(), 3);
    ASSERT_TRUE(a.getInt(v));
    EXPECT_EQ(v, 16);
    EXPECT_TRUE(a.isNumber());
    ASSERT_TRUE(a.getFloat(f));
    EXPECT_EQ(f, -2.5f);
    EXPECT_FALSE(a.getInt(v));
    a.skip();  // skipping the last string leaves nothing
    EXPECT_FALSE(a.hasMore());
    EXPECT_FALSE(a.getWord(word, sizeof word, false));
    EXPECT_EQ(a.peek(), 0);
}

TEST(ArgvArgs, QuotedStringAcrossStringsReadsThemJoined) {
    Strings s({"\"a", "b\\x41\"", "tail"});
    ArgvArgs a(s.count(), s.array());
    char buffer[16];
    ASSERT_TRUE(a.getString(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abA");
    ASSERT_TRUE(a.getString(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "tail");
}

TEST(ArgvArgs, NoStringsMeansNothingLeft) {
    ArgvArgs none(0, nullptr);
    char c = 0;
    EXPECT_FALSE(none.hasMore());
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(none.getChar(c));
    none.skip();
    none.rewind();
    EXPECT_EQ(none.peek(), 0);

    Strings empty({"", "x"});
    ArgvArgs a(empty.count(), empty.array());
    ASSERT_TRUE(a.getChar(c));
    EXPECT_EQ(c, 'x');
}

}  // namespace
