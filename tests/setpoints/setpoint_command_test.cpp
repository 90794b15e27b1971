#include "setpoints/setpoint_command.h"

#include <unistd.h>

#include <string>

#include "setpoint_test_support.h"
#include "support/program_runner.h"

namespace {

class SetpointCommandTest : public SetpointTest {
  protected:
    void SetUp() override {
        SetpointTest::SetUp();
        // Table n gets 3 + n elements counting up from n * 100, so table 3 holds 300 to 305. No
        // value occurs twice, which makes a mixed-up table or element visible in the output.
        for (int n = 0; n < 10; ++n) {
            model.tables[n].clear();
            for (int i = 0; i < 3 + n; ++i)
                model.tables[n].push_back(static_cast<uint16_t>(n * 100 + i));
        }
    }

    TableInverter model;
    bool silent = false;
    ScriptedInverterSite inverter{run.session.link, [this](const SeenRequest& r) {
                                      if (silent) return FakeReply{false, {}};
                                      return model.answer(r);
                                  }};
};

Sent tableRead(uint16_t table) {
    return {0x5824, {table}};
}

}  // namespace

TEST_F(SetpointCommandTest, SubCommandsSendTheirRequestAndConfirm) {
    ASSERT_TRUE(inverter.connected());
    const uint16_t defaults = run.session.constants.spDefaultGuard;
    const uint16_t record = run.session.constants.spRecordGuard;
    const struct {
        const char* line;
        std::vector<Sent> sent;
        const char* out;
    } cases[] = {
        {"setv G 3 -1", {{0x5812, {3, 3, 65535}}}, "+ element 3 set -1\n"},
        {"setv amax 0 0x10", {{0x5812, {9, 0, 16}}}, "+ element 0 set 16\n"},
        {"setv Q 1 2", {}, ""},
        {"setv G 1", {}, ""},
        {"default", {{0x5822, {defaults}}}, "+ defaults set\n"},
        {"def", {{0x5822, {defaults}}}, "+ defaults set\n"},
        {"defx", {}, ""},
        {"write", {{0x5820, {record, 1}}}, "+ setpoints recorded\n"},
        {"wri", {{0x5820, {record, 1}}}, "+ setpoints recorded\n"},
        {"crc", {{0x5823, {}}}, "+ crc calculated\n"},
        {"crcs", {}, ""},
        {"serial 70000", {{0x0221, {0x1170, 1}}}, "+ change inverter serial to 70000\n"},
        {"serial -2", {{0x0221, {0xFFFE, 0xFFFF}}}, "+ change inverter serial to -2\n"},
        {"serial 0", {}, ""},
        {"serial", {}, ""},
        {"set G 1 2", {}, ""},
        {"Show G", {}, ""},
        {"config", {}, "- no csv specified\n"},
    };
    for (const auto& c : cases) {
        inverter.clearRequests();
        EXPECT_EQ(sp(c.line), c.out) << c.line;
        EXPECT_EQ(sentBy(inverter.requests()), c.sent) << c.line;
    }
    for (const SeenRequest& r : inverter.requests()) {
        EXPECT_TRUE(r.crcOk);
        EXPECT_EQ(r.service, 10);
        EXPECT_EQ(r.address, 0u);
    }
}

TEST_F(SetpointCommandTest, RequestsGoToTheTargetTurbine) {
    ASSERT_TRUE(inverter.connected());
    run.target().turbine = 0x10;  // a DLE in the address is doubled on the wire
    EXPECT_EQ(sp("setv O 1 5"), "+ element 1 set 5\n");
    ASSERT_EQ(inverter.requests().size(), 1u);
    EXPECT_EQ(inverter.requests()[0].address, 0x10u);
    EXPECT_TRUE(inverter.requests()[0].crcOk);
}

TEST_F(SetpointCommandTest, UnansweredRequestsPrintNothing) {
    ASSERT_TRUE(inverter.connected());
    silent = true;
    for (const char* line : {"setv G 3 -1", "default", "write", "crc", "serial 12", "show G"}) {
        EXPECT_EQ(sp(line), "") << line;
    }
    // Unlike the commands above, calc reports the missing answer.
    EXPECT_EQ(sp("calc"), "- fault\n");
}

TEST_F(SetpointCommandTest, CheckValueXorsElementZeroOfTheBasicTables) {
    ASSERT_TRUE(inverter.connected());
    // With six zeros the result is 65535, so that is the value the XOR starts from.
    for (int n = 0; n < 6; ++n) model.tables[n][0] = 0;
    EXPECT_EQ(sp("calc"), "+OK,65535 (0xffff)\n");
    EXPECT_EQ(sentBy(inverter.requests()),
              (std::vector<Sent>{tableRead(0), tableRead(1), tableRead(2), tableRead(3),
                                 tableRead(4), tableRead(5)}));

    // 0x0F0F ^ 0x00FF is 0x0FF0, and XOR with 0xFFFF turns that into 0xF00F, which is 61455.
    model.tables[2][0] = 0x0F0F;
    model.tables[5][0] = 0x00FF;
    model.tables[6][0] = 0x1234;  // not part of the check
    EXPECT_EQ(sp("calc"), "+OK,61455 (0xf00f)\n");

    // A table without element 0 cannot take part: the check is not given.
    model.tables[3].clear();
    inverter.clearRequests();
    EXPECT_EQ(sp("calc"), "- fault\n");
    // Tables 0 to 3 are asked for; the empty table 3 ends the command before 4 and 5 are read.
    EXPECT_EQ(inverter.requests().size(), 4u);
}

TEST_F(SetpointCommandTest, ShowAndPrintForms) {
    ASSERT_TRUE(inverter.connected());
    model.tables[3] = {2400, 65535};
    EXPECT_EQ(sp("show grid"), "TABLE: 0003 Grid: ( t 3, len 2 )\n  :  2400, 65535, \n");
    EXPECT_EQ(sp("print G"), "G,2,2400,65535,\n");

    inverter.clearRequests();
    // The group word bas prints the compact lines even under show, where a single table or all
    // gets the titled form.
    EXPECT_EQ(sp("show bas"),
              "O,3,0,1,2,\n"
              "I,4,100,101,102,103,\n"
              "T,5,200,201,202,203,204,\n"
              "G,2,2400,65535,\n"
              "C,7,400,401,402,403,404,405,406,\n"
              "F,8,500,501,502,503,504,505,506,507,\n");
    EXPECT_EQ(sentBy(inverter.requests()),
              (std::vector<Sent>{tableRead(0), tableRead(1), tableRead(2), tableRead(3),
                                 tableRead(4), tableRead(5)}));

    const std::string all = sp("print all");
    // P is the first table after the basic six, so the text ahead of it must equal the bas output.
    EXPECT_EQ(all.substr(0, all.find("P,")), sp("show bas"));
    EXPECT_NE(all.find("X,11,800,"), std::string::npos);
    EXPECT_NE(all.find("\n;,12,900,901,"), std::string::npos);

    const std::string shown = sp("show all");
    EXPECT_NE(shown.find("TABLE: 0000 Owner: ( t 0, len 3 )\n"), std::string::npos);
    EXPECT_NE(shown.find("TABLE: 0009 amax: ( t 9, len 12 )\n"), std::string::npos);

    // A table's shown name selects it too, in any case.
    EXPECT_EQ(sp("show Owner"), sp("show O"));
    EXPECT_EQ(sp("show GRID"), sp("show G"));
    EXPECT_EQ(sp("print Z"), "");
}

TEST_F(SetpointCommandTest, AFullTableOfHundredElementsReachesTheRecord) {
    ASSERT_TRUE(inverter.connected());
    // The reply carries 102 words: the table number, the count and 100 elements. With header and
    // CRC that makes a packet of 215 bytes before doubling.
    model.tables[6].assign(100, 7);
    std::string expected = "P,100,";
    for (int i = 0; i < 100; ++i) expected += "7,";
    EXPECT_EQ(sp("print apow"), expected + "\n");
}

TEST_F(SetpointCommandTest, MissingWordsRepeatThePreviousOnes) {
    ASSERT_TRUE(inverter.connected());
    const std::string grid = sp("show G");
    EXPECT_EQ(grid.rfind("TABLE: 0003 Grid", 0), 0u);
    // An empty line repeats both the sub-command and the table; a lone sub-command below keeps
    // just the table, so print switches the form but stays on G.
    EXPECT_EQ(sp(""), grid);
    EXPECT_EQ(sp("show"), grid);
    EXPECT_EQ(sp("print"), "G,6,300,301,302,303,304,305,\n");
    // a table word that selects nothing replaces the kept one
    EXPECT_EQ(sp("show nothing"), "");
    EXPECT_EQ(sp("show"), "");
    // setv takes the kept table word when its own is missing, but needs both numbers
    sp("print T");
    inverter.clearRequests();
    EXPECT_EQ(sp("setv"), "");
    EXPECT_TRUE(inverter.requests().empty());
}

TEST_F(SetpointCommandTest, ReadLoadsAFileAndSaysSoOnlyWhenItLoaded) {
    ASSERT_TRUE(inverter.connected());
    const std::string path = writeTempFile("basic.csv", "G,2,7,8,\nO,1,-1,\n");
    // Progress follows the file's order, one dot for each element written: two for G, one for O.
    EXPECT_EQ(sp(("read " + path).c_str()), "G: ..\nO: .\n+ setpoints loaded\n");
    EXPECT_EQ(model.tables[3][0], 7);
    EXPECT_EQ(model.tables[3][1], 8);
    // The file's -1 is stored as the 16-bit word 65535.
    EXPECT_EQ(model.tables[0][0], 65535);

    const std::string comments = writeTempFile("comments.csv", "; nothing here\n");
    EXPECT_EQ(sp(("redefine " + comments).c_str()), "");
    // Cleared here so that the final check covers just the two reads below, one with a path that
    // cannot be opened and one with no path typed.
    inverter.clearRequests();
    EXPECT_EQ(sp("read /nonexistent/basic.csv"), "");
    EXPECT_EQ(sp("read"), "");
    EXPECT_TRUE(inverter.requests().empty());
}

TEST_F(SetpointCommandTest, HelpText) {
    EXPECT_EQ(sp("help"),
              "& sp <cmd>:\n  default, show <T>, set <T,[>, setv <T,i,V>,\n"
              "  serial <n>, read <file>, print <T>,\n  config <file> <tid>\n"
              "  calc, crc, write\n  diff <file>, apply <file>\n  T=O,I,T,G,C,F,P,S,X,Z\n");
}

// The word is taken in any case and then runs: "SP show G" once did nothing.
TEST(SetpointCommandWord, SpInAnyCaseRunsOtherWordsAreDeclined) {
    EXPECT_TRUE(setpointCommand.match("sp"));
    EXPECT_TRUE(setpointCommand.match("SP"));
    EXPECT_TRUE(setpointCommand.match("Sp"));
    EXPECT_FALSE(setpointCommand.match("spx"));
    EXPECT_FALSE(setpointCommand.match("s"));
    LineArgs args;
    args.set("help");
    TestRun run;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(setpointCommand.execute("spx", args, run.context));
    EXPECT_FALSE(setpointCommand.execute("stat", args, run.context));
    EXPECT_EQ(setpointCommand.execute("SP", args, run.context), CommandOutcome::Done);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 12), "& sp <cmd>:\n");
}
