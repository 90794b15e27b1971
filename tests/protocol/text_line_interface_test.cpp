#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "protocol/packet_interfaces.h"

namespace {

using TextStack = InterfaceStack<TextLineInterface, TextReplyDecoder>;

std::vector<uint8_t> text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TextCase {
    const char* name;
    std::vector<std::vector<uint8_t>> radioPackets;
    int replies;
    std::string line;   // of the last message delivered
    std::string block;  // hex
};

TEST(TextLineInterface, DeliversLinesAndBlocksHoweverTheRadioCutsThem) {
    std::vector<uint8_t> ten = bytes("00 01 02 03 04 05 06 07 08 09");
    const TextCase cases[] = {
        {"plain line", {text("ok\r\n")}, 1, "ok", ""},
        {"line ends alone", {text("\r\n\r")}, 0, "", ""},
        {"two lines", {text("one\rtwo\n")}, 2, "two", ""},
        {"line with block", {text("DATA\r") + bytes("03 41 42 43 40")}, 1, "DATA", "41 42 43"},
        {"length in the next radio packet",
         {text("DATA\r"), bytes("03 41 42 43 40")},
         1,
         "DATA",
         "41 42 43"},
        {"block cut twice",
         {text("DA"), text("TA\r") + bytes("03 41"), bytes("42 43"), bytes("40")},
         1,
         "DATA",
         "41 42 43"},
        {"check byte alone",
         {text("DATA\r") + bytes("03 41 42 43"), bytes("40")},
         1,
         "DATA",
         "41 42 43"},
        // CR LF after a capitalised line: the LF is the block length.
        {"LF as length", {text("Vals\r\n") + ten + bytes("01")}, 1, "Vals", hexString(ten)},
        {"empty block", {text("Z\r") + bytes("00"), bytes("00")}, 1, "Z", ""},
        {"message after a block",
         {text("DATA\r") + bytes("01 41 41") + text("ok\r\n")},
         2,
         "ok",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextStack s;
        for (const auto& p : c.radioPackets) s.feed(p);
        EXPECT_EQ(s.bottom.replies, c.replies);
        EXPECT_EQ(std::string(s.decoder.line()), c.line);
        EXPECT_EQ(hexString(s.decoder.block()), c.block);
    }
}

TEST(TextLineInterface, WrongCheckByteIsReportedDropsTheRestAndStartsAfresh) {
    TextStack s;
    testing::internal::CaptureStderr();
    s.feed(text("DATA\r") + bytes("03 41 42 43 41") + text("lost\r"));
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err.rfind(" >> txt crc fail.: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(err.find('\n'), err.size() - 1);
    EXPECT_EQ(s.bottom.replies, 0);
    EXPECT_FALSE(s.interface.binaryMode);

    s.feed(text("ok\r"));
    EXPECT_EQ(s.bottom.replies, 1);
    EXPECT_STREQ(s.decoder.line(), "ok");
}

TEST(TextLineInterface, ResetLeavesBinaryModeAndDropsThePartialMessage) {
    TextStack s;
    s.feed(text("DATA\r") + bytes("03 61"));
    ASSERT_TRUE(s.interface.binaryMode);
    s.interface.reset();
    s.feed(text("bc-ok\r"));
    EXPECT_EQ(s.bottom.replies, 1);
    EXPECT_STREQ(s.decoder.line(), "bc-ok");
}

// Runs the feed on a thread with a small stack, so that stack use growing
// with the input ends the test program instead of passing unnoticed.
void feedOnSmallStack(TextStack& stack, const std::vector<uint8_t>& radioData) {
    struct Job {
        TextStack* stack;
        const std::vector<uint8_t>* data;
    } job{&stack, &radioData};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        j->stack->feed(*j->data);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(TextLineInterface, AFullRadioFrameOfBackToBackMessagesNeedsNoDeeperStack) {
    // The most radio data one frame can carry, as messages of four bytes:
    // a capitalised line, its CR, an empty block and its check byte.
    const std::vector<uint8_t> message = text("A\r") + bytes("00 00");
    std::vector<uint8_t> data;
    while (data.size() + message.size() <= 0xFFFF - 12) {
        data.insert(data.end(), message.begin(), message.end());
    }
    TextStack s;
    feedOnSmallStack(s, data);
    EXPECT_EQ(s.bottom.replies, static_cast<int>(data.size() / 4));
    EXPECT_STREQ(s.decoder.line(), "A");
    EXPECT_FALSE(s.interface.binaryMode);
}

struct ReplyCase {
    const char* name;
    std::vector<uint8_t> data;
    bool signalled;
    std::string line;
    std::string block;
};

TEST(TextReplyDecoder, TakesTheBlockOnlyWhenItsLengthFits) {
    const ReplyCase cases[] = {
        {"no line end yet", text("abc"), false, "abc", ""},
        {"line only", text("abc") + bytes("00"), true, "abc", ""},
        {"block", text("abc") + bytes("00 02 01 02"), true, "abc", "01 02"},
        {"block too short", text("abc") + bytes("00 03 01 02"), true, "abc", ""},
        {"block too long", text("abc") + bytes("00 01 01 02"), true, "abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignalCounter bottom;
        TextReplyDecoder decoder;
        bottom.setUpper(&decoder);
        bottom.switchUpper();
        bottom.receive(viewOf(c.data));
        EXPECT_EQ(bottom.replies, c.signalled ? 1 : 0);
        EXPECT_EQ(std::string(decoder.line()), c.line);
        EXPECT_EQ(hexString(decoder.block()), c.block);
    }
}

TEST(TextReplyDecoder, LineIsAnEmptyTextBeforeAnyMessageAndAfterReset) {
    TextReplyDecoder decoder;
    EXPECT_STREQ(decoder.line(), "");
    std::vector<uint8_t> data = text("abc") + bytes("00");
    decoder.receive(viewOf(data));
    decoder.reset();
    EXPECT_STREQ(decoder.line(), "");
}

}  // namespace
