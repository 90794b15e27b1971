#include "link/frame_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hex_bytes.h"

namespace {

std::string printedResponse(const std::string& hex) {
    const auto response = bytes(hex);
    return atAnswerText(decodeAtAnswer(viewOf(response)));
}

std::string printedLastFrame(const std::string& frameHex) {
    ApiFrameDispatcher dispatcher;
    if (!frameHex.empty()) {
        const auto frame = bytes(frameHex);
        dispatcher.receive(viewOf(frame));
    }
    return lastFrameText(dispatcher);
}

TEST(AtResponsePrinter, StatusTextsAndUnformattedData) {
    struct Case {
        const char* response;
        const char* printed;
    };
    const Case cases[] = {
        {"4e 49 00", "NI/+OK=\n"},
        {"69 64 00 01 2c", "ID/+OK= 012c\n"},  // command letters upper-cased
        {"49 44 01", "ID/ERR=\n"},
        {"49 44 02", "ID/InvCmd=\n"},
        {"49 44 03", "ID/InvArg=\n"},
        {"49 44 05 7f", "ID/huh? 05= 7f\n"},
        {"4e 49 00 57 53 00", "NI/+OK= \"WS\" \n"},
        {"4e 49 00 57 53 00 99", "NI/+OK= \"WS\" 99\n"},  // bytes after the format
    };
    for (const Case& c : cases) EXPECT_EQ(printedResponse(c.response), c.printed) << c.response;
}

TEST(AtResponsePrinter, NodeDiscoveryAnswerUsesItsRecordFormat) {
    EXPECT_EQ(printedResponse("4e 44 00 10 01 00 13 a2 00 40 00 01 01 54 55 52 42 49 4e 45 2d 31 00"
                              " ff fe 00 00 c1 05 10 1e 00 03 00 00"),
              "ND/+OK= 4097 [1001] [0013a20040000101] \"TURBINE-1\" 65534 [fffe]\n"
              "\t 0 0 49413 [c105] 4126 [101e] [00030000] \n");
}

TEST(RecordPrinter, FieldsCutShortPrintOnlyWhatIsThere) {
    struct Case {
        const char* data;
        const char* format;
        const char* printed;
    };
    const Case cases[] = {
        {"05", "2", " 5 [05]"},     {"01 02 03", "14", " 1 [0203]"},
        {"41 42", "z1", " \"AB\""}, {"07", "x1", " 7"},  // unknown codes read nothing
        {"", "1248z", ""},
    };
    for (const Case& c : cases) {
        const auto data = bytes(c.data);
        ByteReader reader(viewOf(data));
        std::string printed;
        appendRecordText(printed, reader, c.format);
        EXPECT_EQ(printed, c.printed) << c.format;
        EXPECT_TRUE(reader.atEnd());
    }
    EXPECT_EQ(recordFormat("NDx"), std::string("28z2n11224"));
    EXPECT_EQ(recordFormat("NI"), std::string("z"));
    EXPECT_EQ(recordFormat("nd"), nullptr);
    EXPECT_EQ(recordFormat("ID"), nullptr);
}

TEST(LastFramePrinter, ByKindOfTheLastFrame) {
    struct Case {
        const char* frame;
        const char* printed;
    };
    const Case cases[] = {
        {"", ";other 0\n\n\n"},
        {"88 01 4e 49 00", "NI/+OK=\n"},
        {"97 03 00 13 a2 00 40 00 01 01 10 01 69 64 00 7f ff", "ID/+OK= 7fff\n"},
        {"8b 01 10 01 00 21 00",
         ";other 139\n10010021"
         "00\n\n"},
        {"95 00 13 a2 00 40 00 01 02 10 02 02 10 02 00 13 a2 00 40 00 01 02 41 00 ff fe 01 01 c1 05"
         " 10 1e",
         // the format has no text field: the name is printed as numbers like the rest
         ":discover  [0013a20040000102] 4098 [1002] 2 4098 [1002] [0013a20040000102] 16640 [4100]"
         " 65534 [fffe] 257 [0101] 49413 [c105] 4126 [101e]\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(printedLastFrame(c.frame), c.printed) << c.frame;
}

}  // namespace
