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

    // Loads the text as an accepted configuration file; returns the loader's
    // progress, with "|" after each piece it wants shown at once.
    std::string load(const std::string& text, bool& result) {
        const SetpointFileText file = parseSetpointFile(text);
        EXPECT_TRUE(file.accepted()) << text << file.refusalText();
        std::string progress;
        last = loadSetpointLines(run.session, run.target(), file.lines,
                                 [&](std::string_view piece, bool now) {
                                     progress += piece;
                                     if (now) flushed += std::string(piece) + "|";
                                 });
        result = last.loaded();
        return progress;
    }

    // The element writes sent, leaving out the read-back.
    std::vector<Sent> writes() {
        std::vector<Sent> out;
        for (const Sent& sent : sentBy(inverter.requests()))
            if (sent.code == 0x5812) out.push_back(sent);
        return out;
    }

    static Sent write(uint16_t table, uint16_t index, uint16_t value) {
        return {0x5812, {table, index, value}};
    }

    SetpointFileLoad last;
    std::string flushed;  // the pieces shown at once, each followed by "|"
    TableInverter model;
    ScriptedInverterSite inverter{run.session.link,
                                  [this](const SeenRequest& r) { return model.answer(r); }};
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
        {"Owner, 2,\t11 , 12\r\n", {write(0, 0, 11), write(0, 1, 12)}, "O: ..\n"},
        // values beyond the count are not read
        {"S,1,3,4,5\n", {write(7, 0, 3)}, "S: .\n"},
        {"F,0,\n", {}, "F: \n"},
        // comments
        {"; G,1,5\n", {}, ""},
        {"   \t\r\n", {}, ""},
        {";,2,9000,9500,\n", {}, ""},
    };
    for (const auto& c : cases) {
        inverter.clearRequests();
        bool result = false;
        EXPECT_EQ(load(c.text, result), c.out) << c.text;
        EXPECT_EQ(writes(), c.writes) << c.text;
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
    // Each dot and each end of a line of dots is shown as it comes; a letter
    // waits for its first dot.
    EXPECT_EQ(flushed, ".|.|\n|.|\n|.|\n|");
    EXPECT_TRUE(result);
    EXPECT_EQ(writes(), (std::vector<Sent>{write(0, 0, 1), write(0, 1, 2), write(1, 0, 65535),
                                           write(3, 0, 2400)}));
}

TEST_F(SetpointFileLoaderTest, AFailedWriteEndsItsLineAndTheFileIsNotReportedLoaded) {
    ASSERT_TRUE(inverter.connected());
    model.failWrites = {2};
    bool result = true;
    const std::string out = load("G,3,1,2,3\nO,1,9\n", result);
    // one dot before the failure, then the next line goes ahead
    EXPECT_EQ(out, "G: .\nO: .\n");
    // nothing is read back after a failed write
    EXPECT_EQ(sentBy(inverter.requests()),
              (std::vector<Sent>{write(3, 0, 1), write(3, 1, 2), write(0, 0, 9)}));
    EXPECT_FALSE(result);
    EXPECT_EQ(model.tables[3][2], 0);
    EXPECT_EQ(model.tables[0][0], 9);
}

TEST_F(SetpointFileLoaderTest, ElementWritesAreSpacedToLetTheInverterStoreEach) {
    ASSERT_TRUE(inverter.connected());
    bool result = false;
    load("P,3,1,2,3\n", result);
    std::vector<SeenRequest> seen;
    for (const SeenRequest& r : inverter.requests())
        if (r.code == 0x5812) seen.push_back(r);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].at - seen[i - 1].at, std::chrono::milliseconds(90));
    }
}

// Every write acknowledged is not yet every value stored: the tables the
// file wrote are read back, and an element the turbine holds otherwise fails
// the load, naming it with the wanted and the read value.
TEST_F(SetpointFileLoaderTest, TheTablesWrittenAreReadBackAndCompared) {
    ASSERT_TRUE(inverter.connected());
    model.lostWrites = {2, 4};
    bool result = true;
    EXPECT_EQ(load("G,3,1,2,3\nO,2,8,9\n", result), "G: ...\nO: ..\n");
    EXPECT_FALSE(result);
    const std::vector<Sent> sent = sentBy(inverter.requests());
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[5], (Sent{0x5824, {3}}));
    EXPECT_EQ(sent[6], (Sent{0x5824, {0}}));
    EXPECT_EQ(setpointLoadFailureReason(last),
              "turbine 101 does not hold what was written, read back: G[1] wanted 2, read 0; "
              "O[0] wanted 8, read 0");

    model.lostWrites.clear();
    inverter.clearRequests();
    EXPECT_EQ(load("G,3,1,2,3\nO,2,8,9\n", result), "G: ...\nO: ..\n");
    EXPECT_TRUE(result);
    EXPECT_EQ(setpointLoadFailureReason(last), "");
}

TEST(SetpointFileLoader, NoLinesLoadNothing) {
    TestRun run;
    const SetpointFileLoad load =
        loadSetpointLines(run.session, run.target(), {}, [](std::string_view, bool) {});
    EXPECT_FALSE(load.loaded());
    EXPECT_EQ(setpointLoadFailureReason(load), "no table line with elements was applied");
}
