#include "site/radio_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_args.h"
#include "protocol/link_fixture.h"

namespace {

std::string text(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RadioCommandTest : public LinkFixture {
  protected:
    // Runs one command line ("word rest...") through the radio handler in
    // the test's run and returns what it printed.
    std::string runLine(const std::string& line) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        LineArgs args;
        args.set(rest.c_str());
        testing::internal::CaptureStdout();
        bool taken = radioCommand.execute(word.c_str(), args, context()).has_value();
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(taken) << line;
        return out;
    }
};

TEST_F(RadioCommandTest, TakesItsSevenWordsByTheirFirstFourCharacters) {
    for (const char* word :
         {"zb", "zbat", "zat", "zls", "ztar", "zinf", "intf", "zbatx", "zinfo"}) {
        EXPECT_TRUE(radioCommand.match(word)) << word;
    }
    for (const char* word : {"zbx", "z", "zlsx", "int", "stat"}) {
        EXPECT_FALSE(radioCommand.match(word)) << word;
        LineArgs args;
        args.set("");
        EXPECT_FALSE(radioCommand.execute(word, args, context())) << word;
    }
}

struct LineCase {
    const char* line;
    const char* output;
};

// Lines that are answered without any traffic (there is no link here).
TEST_F(RadioCommandTest, AnswersWithoutTraffic) {
    const LineCase cases[] = {
        {"zb", ""},
        {"zb bogus", ""},
        {"zb info", ""},
        {"zb join", ""},
        {"zinf", ""},
        {"zinfo x", ""},
        {"zb atq", ""},
        {"zb at", "- no cmd\n"},
        {"zbat", "- no cmd\n"},
        {"zat NI", "- remote target unset\n"},
        {"zb rat NI", "- remote target unset\n"},
        {"zb msg", ""},
        {"intf", ""},
        {"intf x", ""},
        {"zb help",
         "& zb <cmd> :\n  at <cmd,param>, atq <cmd>, rat <cmd,param>, info, join, ls\n"
         "  & ztar <target> & zinfo\n  & zbat= zb at & zat= zb rat & zls= zb ls\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(runLine(c.line), c.output) << c.line;
}

TEST_F(RadioCommandTest, TargetIsSetOnlyFromAWholeAddress) {
    EXPECT_EQ(runLine("ztar 0013a20040a1b2c3-0b0c"), "+ target 0b0c\n");
    EXPECT_EQ(runLine("ztar 0013a20040a1b2"), "");  // 14 digits: no address
    EXPECT_EQ(target().radio.networkValue, 0x0b0c);
    EXPECT_EQ(runLine("ztar ^40A1B2C3"), "+ target fffe\n");
    EXPECT_EQ(target().radio.ieee[7], 0xC3);
    EXPECT_EQ(runLine("zat"), "- no cmd\n");  // a target is set now
}

TEST_F(RadioCommandTest, InterfaceLetterChoosesTheDispatchersNextUpperLayer) {
    // The target's letter says which interface its requests' answers come
    // back on.
    ApiFrameDispatcher& dispatcher = session().link.dispatcher;
    EXPECT_EQ(runLine("intf a"), "+ interface changed to a\n");
    EXPECT_EQ(dispatcher.pendingUpper, &session().textInterface);
    EXPECT_EQ(target().interface, 'a');
    EXPECT_EQ(runLine("intf q"), "");
    EXPECT_EQ(dispatcher.pendingUpper, &session().textInterface);
    EXPECT_EQ(target().interface, 'a');
    EXPECT_EQ(runLine("intf s"), "+ interface changed to s\n");
    EXPECT_EQ(dispatcher.pendingUpper, &session().framedInterface);
    EXPECT_EQ(target().interface, 's');
}

// A module whose turbine answers every text message with "ok <message>".
ScriptedRadio::Script echoingTurbine() {
    return [](ScriptedRadio& r, const ApiFrame& frame) {
        if (frame.api != 0x10) return;
        r.send(txStatusFrame(frame.frameId()));
        r.send(receivePacketFrame(bytes("0d 0a") + std::vector<uint8_t>{'o', 'k', ' '}));
        r.send(receivePacketFrame(frame.radioData() + bytes("0d 0a")));
    };
}

TEST_F(RadioCommandTest, MessageTravelsThroughTheTextInterface) {
    start(echoingTurbine());
    EXPECT_EQ(runLine("intf a"), "+ interface changed to a\n");
    EXPECT_EQ(runLine("zb msg hello"), "+ ok hello\n");
    EXPECT_EQ(runLine("zb msg \"two words\""), "+ ok two words\n");
    auto frames = framesSent();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(text(frames[0].radioData()), "hello");
    EXPECT_EQ(text(frames[1].radioData()), "two words");
}

TEST_F(RadioCommandTest, MessageWithoutAnAnswerPrintsNothing) {
    start([](ScriptedRadio& r, const ApiFrame& frame) {
        if (frame.api == 0x10) r.send(txStatusFrame(frame.frameId()));
    });
    runLine("intf a");
    EXPECT_EQ(runLine("zb msg hello"), "");
}

TEST_F(RadioCommandTest, LocalAndRemoteAtCommandsGoOutInTheirFrames) {
    start([](ScriptedRadio& r, const ApiFrame& frame) {
        // AT response: frame id, the two command letters, status 0.
        if (frame.api == 0x08 || frame.api == 0x09) {
            r.send(apiFrameBytes({0x88, frame.frameId(), frame.data[1], frame.data[2], 0x00}));
        } else if (frame.api == 0x17) {
            r.send(apiFrameBytes(bytes("97 03 00 13 a2 00 40 00 01 01 10 01") +
                                 std::vector<uint8_t>{frame.data[12], frame.data[13], 0x00}));
        }
    });
    EXPECT_EQ(runLine("zb at NI"), "NI/+OK=\n");
    EXPECT_EQ(runLine("zbat NI \"NODE1\""), "NI/+OK=\n");
    EXPECT_EQ(runLine("zb atq ID"), "ID/+OK=\n");
    EXPECT_EQ(runLine("ztar ^40000101-1001"), "+ target 1001\n");
    EXPECT_EQ(runLine("zat CH 0x0c"), "CH/+OK=\n");

    auto frames = framesSent();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].api, 0x09);
    EXPECT_EQ(hexString(frames[0].data), "01 4e 49");
    EXPECT_EQ(frames[1].api, 0x08);
    EXPECT_EQ(hexString(frames[1].data), "01 4e 49 4e 4f 44 45 31 00");
    EXPECT_EQ(frames[2].api, 0x09);
    EXPECT_EQ(frames[3].api, 0x17);
    EXPECT_EQ(hexString(frames[3].data), "03 00 13 a2 00 40 00 01 01 10 01 00 43 48 0c");
}

TEST_F(RadioCommandTest, NodeListPrintsEachNodeThenTheCount) {
    start([](ScriptedRadio& r, const ApiFrame& frame) {
        if (frame.api != 0x09) return;
        // ND answer: id, N D, status, network, 64-bit address, name, parent,
        // device type, status, profile, manufacturer, device type identifier.
        r.send(apiFrameBytes(bytes("88 01 4e 44 00 10 01 00 13 a2 00 40 00 01 01") +
                             std::vector<uint8_t>{'T', 'U', 'R', 'B', 'I', 'N', 'E', '-', '1', 0} +
                             bytes("ff fe 01 00 c1 05 10 1e 00 03 00 00")));
    });
    std::string out = runLine("zls");
    std::string node = "# 0013a200-40000101 (1001) 'TURBINE-1' 0x30000\n";
    EXPECT_EQ(out.substr(0, node.size() + 10), node + "+ found 1\n") << out;
    EXPECT_EQ(session().link.dispatcher.listener,
              static_cast<NodeListener*>(&session().nodePrinter));
}

}  // namespace
