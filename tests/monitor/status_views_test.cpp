#include "monitor/status_views.h"

#include <gtest/gtest.h>

#include "monitor/status_record.h"
#include "status_fixture.h"
#include "support/hex_bytes.h"

namespace {

std::string view(char letter, const InverterReply& reply) {
    return statusViewText(letter, reply);
}

InverterReply replyOf(uint32_t address, const std::vector<uint8_t>& payload) {
    return InverterReply{address, viewOf(payload)};
}

const char* const kSummary =
    "STAT: Turb 101;      5 WHr :: 250 rpm - 6.50 tsr, 042 W (1600 Wr), Line 240.1/239.9, "
    "Temp 21.5 C\n";
const char* const kEvents =
    "STAT: Turb 101; v1.23 Running [0100/0010], 250 rpm; Event ct 3, last 261, 42 t.\n"
    "\tgrid L1 240.1, L2 239.9, 60.01 Hz [0005];\n";
const std::string kGridLine =
    " ALT: 240.5 in, 380.0 dc; LINE: 240.1 / 239.9 : 60.01 Hz; INV: 60.02 Hz\n";
const std::string kGrid = kGridLine + "GBITS: L1 low, L2 low, \n";

}  // namespace

TEST(StatusViews, LetterChoosesTheViewInEitherCaseAndAnyOtherGivesTheSummary) {
    const StatusFixture s = sampleStatus(300);
    const struct {
        char letter;
        const char* expected;
    } cases[] = {
        {0, kSummary},  {'q', kSummary},      {'s', kSummary},      {'e', kEvents},
        {'E', kEvents}, {'g', kGrid.c_str()}, {'G', kGrid.c_str()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view(c.letter, s.reply()), c.expected) << "letter " << int(c.letter);
    }
    EXPECT_EQ(view('T', s.reply()), "+ok STAT ( 000101 ) : ... [78] \n");
}

TEST(StatusViews, SummaryTakesSixteenBitFieldsAsSigned) {
    StatusFixture s = sampleStatus(300);
    s.word32(8, 0xFFFFFFFE).word16(26, 0xFFF6).word16(56, 0xFF38);  // -2 WHr, -10 W, -20.0 C
    EXPECT_EQ(
        view(0, s.reply()),
        "STAT: Turb 101;     -2 WHr :: 250 rpm - 6.50 tsr, -10 W (1600 Wr), Line 240.1/239.9, "
        "Temp -20.0 C\n");
}

// Event and grid views find the event bits at the record's own base: 64 before
// op version 300, 66 from 300 on, also for op versions of 400 and later.
TEST(StatusViews, EventAndGridViewsReadTheEventBitsOfEveryOpVersion) {
    for (uint16_t op : {299, 300, 399, 400}) {
        const StatusFixture s = sampleStatus(op);
        EXPECT_EQ(view('e', s.reply()), kEvents) << "op " << op;
        EXPECT_EQ(view('g', s.reply()), kGrid) << "op " << op;
    }
}

TEST(StatusViews, GridWordZeroPrintsNoGbitsLine) {
    StatusFixture s = sampleStatus(300);
    s.word16(68, 0);
    EXPECT_EQ(view('g', s.reply()), kGridLine);
    s.word16(68, 0x7FCF);  // every named bit
    EXPECT_EQ(view('g', s.reply()),
              kGridLine +
                  "GBITS: L1 low, L1 high, L2 low, L2 high, Offset limit, Phase Error, Freq low, "
                  "Freq high, DPLL unlock, Comp high, Relay open, Anti islanding, Tracing, \n");
}

TEST(StatusViews, StateNameIsTheFirstEntrySharingABit) {
    const struct {
        uint16_t system;
        const char* name;
    } cases[] = {
        {0x0000, "Normal"},  {0x0003, "Normal"},   {0x0006, "Restart err"}, {0x0080, "Temp shtdwn"},
        {0x0300, "Running"}, {0x0200, "Disabled"}, {0x0400, "Waiting"},     {0x1000, "High temp"},
        {0x0800, "Running"}, {0x8000, "Running"},
    };
    for (const auto& c : cases) EXPECT_STREQ(stateName(c.system), c.name) << c.system;
}

TEST(StatusViews, FieldTableShowsEvValueOnlyFromOpVersion300) {
    const std::string op300 = view('a', sampleStatus(300).reply());
    EXPECT_EQ(
        op300.rfind("Turbine #\t101 : ( v 1.23, op 3.00 ) \n\nOff: Description   Value   Hex\n"
                    " 4:        time     1000  0x03e8\n",
                    0),
        0u);
    EXPECT_NE(op300.find("22:           -    32768  0x8000\n"), std::string::npos);
    EXPECT_NE(op300.find("52:   temp_cpu1       25  0x00fa\n"), std::string::npos);
    EXPECT_NE(op300.find("62:   ev_status        2  0x0002\n"
                         "64:    ev_value        9  0x0009\n"
                         "66: evb_turbine       16  0x0010\n"),
              std::string::npos);
    EXPECT_EQ(op300.substr(op300.size() - 33), "76:       timer       42  0x002a\n");

    const std::string op299 = view('A', sampleStatus(299).reply());
    EXPECT_EQ(op299.find("ev_value"), std::string::npos);
    EXPECT_NE(op299.find("62:   ev_status        2  0x0002\n"
                         "64: evb_turbine       16  0x0010\n"),
              std::string::npos);
    EXPECT_EQ(op299.substr(op299.size() - 33), "74:       timer       42  0x002a\n");
}

TEST(StatusViews, FieldTableStopsWhereThePayloadEnds) {
    StatusFixture s(15);  // ends one byte into v_dc
    s.word16(0, 123).word16(2, 300).word32(4, 0xFFFFFFFF).word32(8, 5).word16(12, 2405);
    s.payload[14] = 0x77;
    EXPECT_EQ(view('a', s.reply()),
              "Turbine #\t101 : ( v 1.23, op 3.00 ) \n\n"
              "Off: Description   Value   Hex\n"
              " 4:        time       -1  0xffffffff\n"
              " 8:         whr        5  0x0005\n"
              "12:        v_in    240.5  0x0965\n");
}

TEST(StatusViews, FixedViewsShowZeroForFieldsBeyondAShortPayload) {
    StatusFixture s(4);
    s.word16(0, 123).word16(2, 300);
    EXPECT_EQ(view(0, s.reply()),
              "STAT: Turb 101;      0 WHr :: 0 rpm - 0.00 tsr, 000 W (0 Wr), Line 0.0/0.0, "
              "Temp 0.0 C\n");
    EXPECT_EQ(view('e', s.reply()),
              "STAT: Turb 101; v1.23 Normal [0000/0000], 0 rpm; Event ct 0, last 0, 0 t.\n"
              "\tgrid L1 0.0, L2 0.0, 0.00 Hz [0000];\n");
    EXPECT_EQ(view('g', s.reply()),
              " ALT: 0.0 in, 0.0 dc; LINE: 0.0 / 0.0 : 0.00 Hz; INV: 0.00 Hz\n");
}

TEST(StatusViews, RawViews) {
    const auto five = bytes("01 00 ff ff 05");
    EXPECT_EQ(view('v', replyOf(1, five)), " 1,  65535,  5, \n");  // the lone byte is its own value
    EXPECT_EQ(view('V', replyOf(1, {})), "\n");

    const auto sixteen = bytes("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
    EXPECT_EQ(view('x', replyOf(1, sixteen)),
              " 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n\n");
    auto seventeen = sixteen;
    seventeen.push_back(0xab);
    EXPECT_EQ(view('X', replyOf(1, seventeen)),
              " 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n ab\n");

    EXPECT_EQ(view('m', replyOf(74565, bytes("7b 00 2c 01"))), "+OK,452301,7b002c01\n");
    EXPECT_EQ(view('M', replyOf(0xABCDEF, {})), "+OK,efcdab,\n");
    EXPECT_EQ(view('t', replyOf(7, five)), "+ok STAT ( 000007 ) : ... [5] \n");
}
