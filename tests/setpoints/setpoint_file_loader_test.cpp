#include "setpoints/setpoint_file_loader.h"

#include <chrono>

#include "setpoint_test_support.h"

namespace {

class SetpointFileLoaderTest : public SetpointTest {
  protected:
    void SetUp() override {
        SetpointTest::SetUp();
        for (auto& table : model.tables) table.assign(100, 0);
    }

    // Loads the text as a configuration file; returns the loader's output.
    std::string load(const std::string& text, bool& result) {
        FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        EXPECT_NE(file, nullptr);
        testing::internal::CaptureStdout();
        result = loadSetpointFile(file, LoadProgress::Dots).loaded();
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        fclose(file);
        return out;
    }

    static Sent write(uint16_t table, uint16_t index, uint16_t value) {
        return {0x5812, {table, index, value}};
    }

    TableInverter model;
    ScriptedInverterSite inverter{[this](const SeenRequest& r) { return model.answer(r); }};
};

}  // namespace

TEST_F(SetpointFileLoaderTest, LinesBecomeElementWrites) {
    ASSERT_TRUE(inverter.connected());
    const struct {
        const char* text;
        std::vector<Sent> writes;
        const char* out;
    } cases[] = {
        // negatives travel as 16-bit two's complement, larger values as their low 16 bits
        {"C,2,-5,70000\n", {write(4, 0, 65531), write(4, 1, 4464)}, "C: ..\n"},
        {"X,2,-70000,65535,\n", {write(8, 0, 61072), write(8, 1, 65535)}, "X: ..\n"},
        // the first character names the table; blanks separate fields too
        {"Grid 2 7 8\n", {write(3, 0, 7), write(3, 1, 8)}, "G: ..\n"},
        {"Owner, 2,\t11 , 12\r\n", {write(0, 0, 11), write(0, 1, 0)}, "O: ..\n"},
        // missing values count as 0; values beyond the count are ignored
        {"G,3,5\n", {write(3, 0, 5), write(3, 1, 0), write(3, 2, 0)}, "G: ...\n"},
        {"S,1,3,4,5\n", {write(7, 0, 3)}, "S: .\n"},
        {"T,2,12abc,x9\n", {write(2, 0, 12), write(2, 1, 0)}, "T: ..\n"},
        {"F,0,\n", {}, "F: \n"},
        {"P,-3,1,2\n", {}, "P: \n"},
        // not table lines
        {"g,3,1,2,3\n", {}, ""},
        {"; G,1,5\n", {}, ""},
        {"   \t\r\n", {}, ""},
        {"O\n", {}, ""},
        {"O, \r\n", {}, ""},
        {";,2,9000,9500,\n", {}, ""},
        {",1,5\n", {}, ""},
    };
    for (const auto& c : cases) {
        inverter.clearRequests();
        bool result = false;
        EXPECT_EQ(load(c.text, result), c.out) << c.text;
        EXPECT_EQ(sentBy(inverter.requests()), c.writes) << c.text;
        EXPECT_EQ(result, !c.writes.empty()) << c.text;
    }
}

TEST_F(SetpointFileLoaderTest, AWholeFileWithCommentsAndWindowsLineEnds) {
    ASSERT_TRUE(inverter.connected());
    bool result = false;
    const std::string out = load(
        "; backup of turbine 7\r\n"
        "\r\n"
        "O,2,1,2,\r\n"
        "   I 1 -1\r\n"
        "G,1,2400",  // last line without a line end
        result);
    EXPECT_EQ(out, "O: ..\nI: .\nG: .\n");
    EXPECT_TRUE(result);
    EXPECT_EQ(
        sentBy(inverter.requests()),
        (std::vector<Sent>{write(0, 0, 1), write(0, 1, 2), write(1, 0, 65535), write(3, 0, 2400)}));
}

TEST_F(SetpointFileLoaderTest, LinesLongerThan1023CharactersContinueAsTheNextLine) {
    ASSERT_TRUE(inverter.connected());
    // 1023 characters: one line, the filler after the values is ignored.
    std::string exact = "G,2,7,8,";
    exact += std::string(1023 - exact.size() - 5, ' ') + "O,1,5";
    ASSERT_EQ(exact.size(), 1023u);
    // 1030 characters: the last seven start a line of their own.
    std::string longer = "T,1,9,";
    longer += std::string(1023 - longer.size(), ' ') + "S,1,77\n";
    bool result = false;
    EXPECT_EQ(load(exact + "\n" + longer, result), "G: ..\nT: .\nS: .\n");
    EXPECT_EQ(sentBy(inverter.requests()),
              (std::vector<Sent>{write(3, 0, 7), write(3, 1, 8), write(2, 0, 9), write(7, 0, 77)}));
}

TEST_F(SetpointFileLoaderTest, AFailedWriteEndsItsLineAndTheFileIsNotReportedLoaded) {
    ASSERT_TRUE(inverter.connected());
    model.failWrites = {2};
    bool result = true;
    const std::string out = load("G,3,1,2,3\nO,1,9\n", result);
    // one dot before the failure, then the next line goes ahead
    EXPECT_EQ(out, "G: .\nO: .\n");
    EXPECT_EQ(sentBy(inverter.requests()),
              (std::vector<Sent>{write(3, 0, 1), write(3, 1, 2), write(0, 0, 9)}));
    EXPECT_FALSE(result);
    EXPECT_EQ(model.tables[3][2], 0);
    EXPECT_EQ(model.tables[0][0], 9);
}

TEST_F(SetpointFileLoaderTest, CountsAreLimitedToTheLargestTable) {
    ASSERT_TRUE(inverter.connected());
    bool result = false;
    const std::string out = load("F,100000,1\n", result);
    EXPECT_EQ(out, "F: " + std::string(100, '.') + "\n");
    EXPECT_EQ(inverter.requests().size(), 100u);
    EXPECT_TRUE(result);
}

TEST_F(SetpointFileLoaderTest, ElementWritesAreSpacedToLetTheInverterStoreEach) {
    ASSERT_TRUE(inverter.connected());
    bool result = false;
    load("P,3,1,2,3\n", result);
    const auto seen = inverter.requests();
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].at - seen[i - 1].at, std::chrono::milliseconds(90));
    }
}

TEST(SetpointFileLoader, NoFileLoadsNothing) {
    EXPECT_FALSE(loadSetpointFile(nullptr, LoadProgress::Dots).loaded());
}
