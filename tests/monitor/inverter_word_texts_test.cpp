// Every inv word that shows an answer, run by the control command against a
// scripted inverter whose answers are fixed: the exact text each word prints,
// the lines a failure adds, and what the same words leave on standard output
// and standard error under --json, where their records go to the writer.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/record_writer.h"
#include "monitor/inverter_control_handler.h"
#include "support/scripted_inverter_site.h"
#include "support/test_session.h"

namespace {

// The payloads the scripted inverter answers with, by request code.
FakeReply ripple() {
    return FakeReply::words({1862, 2230, 4, 2});
}
FakeReply singleEvent(uint16_t index) {
    // the index asked, time 1000 (two words), fraction 5, code 12, data 0x000a
    // 0x00ff 0x1234, tag 77
    return FakeReply::words({index, 1000, 0, 5, 12, 0x000A, 0x00FF, 0x1234, 77});
}
FakeReply eventList() {
    // header: list word 2, h 12, t 1700000000, fraction 0, start 0; one entry
    // and the time of a second one
    return FakeReply::words(
        {2, 12, 0xF100, 0x6553, 0, 0, 1000, 0, 9, 16, 0x019A, 0x847A, 0x000A, 12, 2000, 0});
}
FakeReply dataLogInfo() {
    return FakeReply::words({0xF100, 0x6553, 1, 1008, 600, 74, 8, 1, 1, 4, 0, 2});
}
FakeReply dataRecord() {
    FakeReply r = FakeReply::words(
        {0xF100, 0x6553, 0xF10A, 0x6553, 57920, 2, 375, 0, 4319, 0, 4751, 0, 33440, 8, 4799, 0});
    for (uint16_t i = 1; i <= 10; ++i) r.addWord(i);
    for (uint16_t i = 100; i <= 109; ++i) r.addWord(i);
    return r.addWord(33464);
}
FakeReply info() {
    return FakeReply::words({4, 12, 3, 23063, 2, 0x0780, 0x6628, 407, 2, 3, 40658, 33006, 53368});
}

FakeReply answer(const SeenRequest& r) {
    switch (r.code) {
        case 0x8011:
            return ripple();
        case 0x3300:
            return singleEvent(r.word(0));
        case 0x3400:
            return eventList();
        case 0x2001:
            return dataLogInfo();
        case 0x2700:
        case 0x2300:
            return dataRecord();
        case 0x0108:
            return info();
        case 0x2800:
            return FakeReply::words({1008, 8, 144});
        case 0x5004:
            // the first index asked, a word not shown, then one value per index
            // asked; index 9 gets a reply too short to hold its first word
            if (r.word(0) == 9) return FakeReply{true, {0x09}};
            return FakeReply::words({r.word(0), 0, 8698, 9371});
        case 0x0300:
            return FakeReply::words({0xF100, 0x6553});  // 1700000000
        case 0x0233:
            // the lock state as set; lock 7 gets an answer without it
            if (r.word(0) == 7) return FakeReply{true, {}};
            return FakeReply::words({r.word(0)});
        case 0x0301:
        case 0x4415:
        case 0x4417:
        case 0x4418:
            return FakeReply{true, {}};
        default:
            return FakeReply::none();
    }
}

// Records and failures as the JSON writer would get them.
class CollectingWriter : public RecordWriter {
  public:
    void writeRecord(const Record& record) override { commands.push_back(record.command); }
    void writeFailure(const RecordFailure& failure) override {
        commands.push_back(failure.command + " failed");
    }
    std::vector<std::string> commands;
};

struct WordRun {
    std::optional<CommandOutcome> outcome;
    std::string out;
    std::string err;
};

class InverterWordTexts : public testing::Test {
  protected:
    WordRun inv(const char* words) {
        LineArgs args;
        args.set(words);
        WordRun r;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        r.outcome = inverterControlHandler.execute("inv", args, run.context);
        std::fflush(stdout);
        std::fflush(stderr);
        r.err = testing::internal::GetCapturedStderr();
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }

    TestRun run{0, 150, 1};
    // Read on the site's thread: a silent inverter answers nothing.
    std::atomic<bool> silent{false};
    ScriptedInverterSite site{run.session.link, [this](const SeenRequest& r) {
                                  return silent ? FakeReply::none() : answer(r);
                              }};
};

const std::string kDataRecordVerbose =
    "Timestamp entered (utime): 1700000000\n"
    "Timestamp entered: 2023-11-14 22:13:20\n"
    "\n"
    "Timestamp recorded (utime): 1700000010\n"
    "Timestamp recorded: 2023-11-14 22:13:30\n"
    "\n"
    "Acc Whr: 188992\nDay Wh: 375\nTurbine Run Secs: 4319\nGrid Good Secs: 4751\n"
    "RPM Sum: 557728\nSamples: 4799\n"
    "\n"
    "DL Min values:\n"
    "\tPout: 1\n\tAltRPM: 2\n\tWSpeed: 3\n\tTTSR: 4\n\tRampStartRPM: 5\n"
    "\tThsM: 6\n\tVdcl: 7\n\tVline1: 8\n\tVline2: 9\n\tLineFreq: 10\n"
    "\n"
    "DL Max values:\n"
    "\tPout: 100\n\tAltRPM: 101\n\tWSpeed: 102\n\tTTSR: 103\n\tRampStartRPM: 104\n"
    "\tThsM: 105\n\tVdcl: 106\n\tVline1: 107\n\tVline2: 108\n\tLineFreq: 109\n"
    "\n"
    "CRC: 33464\n";

const struct {
    const char* words;
    std::string out;
} kAnswered[] = {
    {"ripple", "VinMinSave: 1862\nVinMaxSave: 2230\nVinRipplePercent: 4\nRippleTripCount: 2\n"},
    {"ripm", "+OK,1862,2230,4,2\n"},
    {"event 3", "+OK,3,t 1000.5, ev 12 : ( 000a 00ff 1234), 77\n"},
    {"event 3,4",
     "+OK,3,t 1000.5, ev 12 : ( 000a 00ff 1234), 77\n"
     "+OK,4,t 1000.5, ev 12 : ( 000a 00ff 1234), 77\n"},
    {"erange 2",
     "+OK,2, h 12, t 1700000000.0, start 0\n"
     "+OK,12,t 1000.9, ev 16 : ( 019a 847a 000a)\n"
     "+OK,-,t 2000.-, ev - : ( - - -)\n"},
    {"em 2",
     "+OK,2,12,1700000000,0,0\n"
     "+OK,12,1000,9,16,019a,847a,000a\n"
     "+OK,-,2000,-,-,-,-,-\n"},
    {"dptr",
     "+OK, data log t 1700000000 lognumber 1, records 1008, period 600, length 74, "
     "header_length 8, avg 1, minmax 1, statuses, 4, errorflag 0, flashtype 2\n"},
    {"dts", "+OK,1700000000\n"},
    {"dlog 2", kDataRecordVerbose},
    {"dlrn 1", kDataRecordVerbose},
    {"ddm 1",
     "+OK,1700000010,188992,375,4319,4751,557728,4799,1,2,3,4,5,6,7,8,9,10,"
     "100,101,102,103,104,105,106,107,108,109,33464\n"},
    {"dpc", "+OK,1008,8,144,-\n"},
    {"ics 3 2", "+ 3::\n\t 3:  8698 ( 0x21fa)\n\t 4:  9371 ( 0x249b)\n"},
    {"cfg",
     "+OK, inv v 4.12.03, device_key 23063, app_type 2, app_loadtime 1713899392, bl v 407, "
     "flash_type 2, # sp tbls 3, sp crc vals ( 40658 33006 53368 )\n"},
    {"crc", "+OK,52804\n"},  // 40658 ^ 33006 ^ 53368
    {"ver", "+OK,4.12.03,407\n"},
    {"aver", "+OK,4.12.03\n"},
    {"bver", "+OK,407\n"},
    {"time", "+ inv time 2023-11-14 22:13:20\n"},
    {"mtime", "+ invtime 1700000000\n"},
    {"sdt 1700000000", "+ set timestamp 1700000000\n"},
    {"lock 1", "+ set turbine lock 1-> 1\n"},
    {"lock 7", "+ set turbine lock 7-> -\n"},
    {"power 300", "+ power at 300\n"},
    {"tsr 310", "+ power at 310\n"},
    {"rpm 200", "+ rpm at 200\n"},
    {"stall 0", "+ set stall\n"},
    {"stall 1", "+ set nostall\n"},
};

}  // namespace

TEST_F(InverterWordTexts, EachWordPrintsItsAnswerExactly) {
    ASSERT_TRUE(site.connected());
    for (const auto& c : kAnswered) {
        const WordRun r = inv(c.words);
        EXPECT_EQ(r.outcome, CommandOutcome::Done) << c.words;
        EXPECT_EQ(r.out, c.out) << c.words;
        EXPECT_EQ(r.err, "") << c.words;
    }
}

// Under --json a word's text is left out: standard output holds nothing of
// it, and each answer is one record for the writer.
TEST_F(InverterWordTexts, UnderJsonEachWordHandsOverItsRecordInstead) {
    ASSERT_TRUE(site.connected());
    CollectingWriter writer;
    run.session.writer = &writer;
    for (const auto& c : kAnswered) {
        writer.commands.clear();
        const WordRun r = inv(c.words);
        EXPECT_EQ(r.outcome, CommandOutcome::Done) << c.words;
        EXPECT_EQ(r.out, "") << c.words;
        EXPECT_EQ(r.err, "") << c.words;
        const std::string word = c.words;
        const size_t events = word == "event 3,4" ? 2 : 1;
        EXPECT_EQ(writer.commands.size(), events) << c.words;
    }
}

// A reply too short for its record: the text form's "- no data" line on
// standard output, then the reason; under --json only the failure record and
// the reason.
TEST_F(InverterWordTexts, AStateWordsReplyTooShortForItsFirstWord) {
    ASSERT_TRUE(site.connected());
    const std::string reason =
        "turbinectl: turbine 101 at radio 00000000-00000000 answered request 0x5004 with 1 "
        "bytes, too short for its record (2 needed)\n";
    const WordRun text = inv("ics 9 1");
    EXPECT_EQ(text.outcome, CommandOutcome::Failed);
    EXPECT_EQ(text.out, "- no data\n");
    EXPECT_EQ(text.err, reason);

    CollectingWriter writer;
    run.session.writer = &writer;
    const WordRun json = inv("ics 9 1");
    EXPECT_EQ(json.outcome, CommandOutcome::Failed);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err, reason);
    EXPECT_EQ(writer.commands, std::vector<std::string>{"inv ics failed"});
}

// The "-FAIL" lines and the ripple's failure line are text for a person:
// under --json they are left off, the reason stays.
TEST_F(InverterWordTexts, AnUnansweredWordsFailureLinesAreTextOnly) {
    ASSERT_TRUE(site.connected());
    const auto noAnswer = [](const char* code) {
        return std::string(
                   "turbinectl: no answer from the inverter at radio 00000000-00000000 "
                   "to request ") +
               code + " after 1 attempt\n";
    };
    const struct {
        const char* words;
        std::string out;
        std::string err;
    } cases[] = {
        {"ripm", "error retrieving VIN ripple\n", noAnswer("0x8011")},
        {"aver", "", "-FAIL: error retrieving event\n" + noAnswer("0x0108")},
    };
    silent = true;
    for (const auto& c : cases) {
        const WordRun text = inv(c.words);
        EXPECT_EQ(text.outcome, CommandOutcome::Failed) << c.words;
        EXPECT_EQ(text.out, c.out) << c.words;
        EXPECT_EQ(text.err, c.err) << c.words;
    }
    CollectingWriter writer;
    run.session.writer = &writer;
    for (const auto& c : cases) {
        const WordRun json = inv(c.words);
        EXPECT_EQ(json.out, "") << c.words;
        EXPECT_EQ(json.err, c.err.substr(c.err.find("turbinectl: "))) << c.words;
    }
    EXPECT_EQ(writer.commands, (std::vector<std::string>{"inv ripm failed", "inv aver failed"}));
}
