#include "firmware/boot_command.h"

#include <map>

#include "bootloader_model.h"
#include "cli/command_args.h"
#include "coff_writer.h"
#include "core/crc16.h"
#include "firmware_fixture.h"
#include "support/hex_bytes.h"

namespace {

// A request as the tests spell it: code and payload in hex.
struct Sent {
    uint16_t code;
    std::string payload;
    bool operator==(const Sent& o) const { return code == o.code && payload == o.payload; }
};

void PrintTo(const Sent& s, std::ostream* os) {
    *os << std::hex << s.code << " [" << s.payload << "]";
}

std::vector<Sent> sentBy(const std::vector<SeenRequest>& seen) {
    std::vector<Sent> out;
    for (const SeenRequest& r : seen) out.push_back({r.code, hexString(r.payload)});
    return out;
}

}  // namespace

class BootCommandTest : public FirmwareTest {
  protected:
    // The model answers everything but the codes given their own answer.
    void startModel(std::map<uint16_t, FakeReply> answers = {}) {
        start([this, answers](const SeenRequest& r) {
            auto it = answers.find(r.code);
            return it != answers.end() ? it->second : model.answer(r);
        });
    }
    // Runs one line of the family ("boot", "buffer", ...) and returns its output.
    std::string command(const char* family, const char* rest, bool* taken = nullptr) {
        LineArgs args;
        args.set(rest);
        bool result = false;
        const std::string out =
            printedBy([&] { result = bootCommand.execute(family, args, run.context).has_value(); });
        if (taken) *taken = result;
        return out;
    }
    BootloaderModel model;
};

TEST_F(BootCommandTest, SubCommandsSendTheirRequestAndPrintTheAnswer) {
    for (int i = 0; i < 32; ++i) model.buffer[i] = static_cast<uint8_t>(i);
    startModel({
        {0x8105, FakeReply::words({0x1234, 16, 4})},
        {0x8107, FakeReply::words({4})},
        {0x8109, FakeReply::words({3, 0x0C0F})},
        {0x810C, FakeReply::words({0})},
    });
    // "crc" takes its answer from the first word, "crce" checks the echo.
    const struct {
        const char* family;
        const char* rest;
        std::vector<Sent> sent;
        const char* out;
    } cases[] = {
        {"boot", "crc 4", {{0x8105, "00 00 04 00"}}, " + crc ( 1234 ) : 4660\n"},
        {"boot", "crce 4 16", {{0x8105, "10 00 04 00"}}, " + crc ( 1234 ) : 4660\n"},
        {"boot", "crc 0", {}, ""},
        {"boot", "enter", {{0x8108, "57 1e"}}, "+ entered\n"},
        {"boot", "stat", {{0x8108, "57 1e"}}, "+ boot stat  BOOT_ENTRY_CONFIRM, 412,\n"},
        {"boot", "check", {{0x8108, "57 1e"}}, "+ boot chek  BOOT_ENTRY_CONFIRM, 412,\n"},
        {"boot", "halt", {{0x8109, "11 11 22 22"}}, "+ halted 0300<BOOT_ENTRY_CONFIRM>\n"},
        {"boot", "reset", {{0x8107, "11 11 22 22"}}, "+ reset 0400\n"},
        {"boot", "rset 0", {{0x8107, "11 11 22 22"}}, "+ reset 0400\n"},
        {"boot", "clr", {{0x810C, ""}}, "+ bool clear app\n"},
        {"boot", "init", {{0x8100, ""}}, "+ init\n 412,\n"},
        {"boot", "prog 40 777", {}, "- usage <pages> <crc> <version>\n"},
        {"boot", "preset 0 777 300", {}, "- usage <pages> <crc> <version>\n"},
        {"boot", "reboot", {}, ""},
        {"buffer",
         "read 16 0",
         {{0x8203, "00 00 10 00"}},
         "+ read 0 - 16\n 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n"},
        {"buffer",
         "read 20 2",
         {{0x8203, "02 00 14 00"}},
         "+ read 2 - 20\n 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13\n 14 15 16 17\n"},
        {"buffer", "read 0 0", {}, ""},
        {"buffer",
         "value 16 0",
         {{0x8203, "00 00 10 00"}},
         "+ read 0 - 16\n 0256, 0770, 1284, 1798, 2312, 2826, 3340, 3854,\n"},
        {"buffer", "val 3 0", {{0x8203, "00 00 03 00"}}, "+ read 0 - 3\n 0256, 0002,\n"},
        {"buffer", "write 8 1 2 3 4", {{0x8201, "08 00 02 00 01 02 03 04"}}, "+ wrote 4 bytes\n"},
        {"buffer", "wri 0 0x1ff 255", {{0x8201, "00 00 01 00 ff ff"}}, "+ wrote 2 bytes\n"},
        {"buffer", "write 8", {}, ""},
        {"buffer",
         "write 8 1 2 3",
         {},
         "- the buffer takes whole words: give an even number of bytes\n"},
        {"buffer", "fill 85 16 2", {{0x8202, "02 00 10 00 55 00"}}, "+ fill (0055)\n"},
        {"buffer", "fill 85 0 2", {}, ""},
        // A negative length goes out as its low 16 bits, not as the end of the
        // argument list; the bootloader refuses the fill.
        {"buffer", "fill 85 -1 2", {{0x8202, "02 00 ff ff 55 00"}}, ""},
        {"buffer", "load 3", {{0x8206, "03 00"}}, "+ page 3 loaded to buffer\n"},
        {"buffer", "load 65539", {{0x8206, "03 00"}}, "+ page 65539 loaded to buffer\n"},
        {"buffer", "load", {}, ""},
        {"buffer", "stor 3", {}, ""},
        {"buffer", "test 0 16 3", {}, ""},
        {"buffer", "test 85 0 3", {}, ""},
        {"buffer", "stat", {}, ""},
    };
    for (const auto& k : cases) {
        site->clearRequests();
        EXPECT_EQ(command(k.family, k.rest), k.out) << k.family << " " << k.rest;
        EXPECT_EQ(sentBy(requests()), k.sent) << k.family << " " << k.rest;
    }
}

TEST_F(BootCommandTest, BufferCrcAndStoreUseTheModelsCrc) {
    startModel();
    Crc16 crc;
    crc.update(ByteView(model.buffer.data(), 512));
    char expected[64];
    std::snprintf(expected, sizeof expected, "+ buffer crc (%04x) %d\n", crc.value(), crc.value());
    EXPECT_EQ(command("buffer", "crc"), expected);
    const std::string store = "stor 7 " + std::to_string(crc.value());
    EXPECT_EQ(command("buffer", store.c_str()), "+ page 7 recorded\n");
    EXPECT_EQ(model.flash.count(7), 1u);
}

TEST_F(BootCommandTest, NoWaitResetPrintsBarResetWithoutWaiting) {
    startModel({{0x8107, FakeReply::none()}});
    EXPECT_EQ(command("boot", "reset 1"), "|reset");
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(BootCommandTest, FailedRequestsPrintNothing) {
    startModel({{0x8108, FakeReply::words({17})},
                {0x8204, FakeReply::none()},
                {0x8206, FakeReply::words({9})}});
    EXPECT_EQ(command("boot", "enter"), "");
    EXPECT_EQ(command("buffer", "crc"), "");
    EXPECT_EQ(command("buffer", "load 3"), "");
}

TEST_F(BootCommandTest, HelpTexts) {
    EXPECT_EQ(command("boot", "help"),
              "& boot <cmd>:\n"
              "  enter, exit, reset, halt, stat, check, clear(app);\n"
              "  crc <pgs>, coff <file>, prog|preset <pgs/crc/vers>\n"
              "  update <file> [--dry-run] [--force] [--version <n>]\n");
    EXPECT_EQ(command("buffer", "help"),
              "& buffer <cmd>:\n"
              "  load <pg>, stor <pg/crc> ;\n"
              "  read <len,off>, write <of/[]>, fill <pat/len,off>, crc, test <pat/len,pg> \n");
}

TEST_F(BootCommandTest, CommandWordsAreCaseSensitiveFourLetterPrefixes) {
    for (const char* word : {"boot", "boots", "buff", "buffer", "bufr", "bffr"}) {
        EXPECT_TRUE(bootCommand.match(word)) << word;
    }
    for (const char* word : {"BOOT", "Boot", "buf", "boo", "bff", ""}) {
        EXPECT_FALSE(bootCommand.match(word)) << word;
    }
    startModel();
    bool taken = true;
    EXPECT_EQ(command("BOOT", "stat", &taken), "");
    EXPECT_FALSE(taken);
    EXPECT_TRUE(requests().empty());
}

// The sub-command word is kept from line to line and shared by both families.
TEST_F(BootCommandTest, BareLineRepeatsThePreviousSubCommand) {
    startModel();
    EXPECT_EQ(command("boot", ""), "");  // nothing kept yet
    EXPECT_EQ(command("boot", "stat"), "+ boot stat  BOOT_ENTRY_CONFIRM, 412,\n");
    EXPECT_EQ(command("boot", ""), "+ boot stat  BOOT_ENTRY_CONFIRM, 412,\n");
    site->clearRequests();
    bool taken = false;
    EXPECT_EQ(command("buffer", "", &taken), "");  // "stat" is no buffer sub-command
    EXPECT_TRUE(taken);
    EXPECT_TRUE(requests().empty());
    const std::string crc = command("buffer", "crc");
    EXPECT_EQ(crc.rfind("+ buffer crc (", 0), 0u) << crc;
    EXPECT_EQ(command("bffr", ""), crc);
}

TEST_F(BootCommandTest, SelfTestReportsEachStep) {
    startModel();
    EXPECT_EQ(command("buffer", "test 85 16 3"),
              "+ Pattern = (55), Page = (3), Len =(16) \n"
              "+ Load Page 3 with test pattern 55 (ok) \n"
              "+ Write Page (3)  (ok) \n"
              "+ Read Page (3)  (ok) \n"
              "+ Verfiy Test Pattern (ok) \n"
              "+ Flash buffer test  (ok) \n");
    EXPECT_EQ(model.flash.count(3), 1u);
}

TEST_F(BootCommandTest, SelfTestShowsWhereThePatternEnds) {
    FakeReply differs = FakeReply::words({0, 16});
    for (int i = 0; i < 16; ++i) differs.payload.push_back(i == 5 ? 0x54 : 0x55);
    FakeReply short4 = FakeReply::words({0, 4});
    for (int i = 0; i < 4; ++i) short4.payload.push_back(0x55);
    const struct {
        const char* what;
        FakeReply read;
        const char* line;
    } cases[] = {
        {"one byte differs", differs, "+ Test Pattern Failed at buffer[5]= (54) \n"},
        {"answer ends early", short4, "+ Test Pattern Failed at buffer[4]= (0) \n"},
        {"no answer", FakeReply::none(), ""},
    };
    for (const auto& c : cases) {
        startModel({{0x8203, c.read}});
        const std::string out = command("buffer", "test 85 16 3");
        EXPECT_EQ(
            out.substr(out.find("+ Read Page")),
            std::string("+ Read Page (3)  (ok) \n") + c.line + "+ Flash buffer test  (fail) \n")
            << c.what;
    }
}

TEST_F(BootCommandTest, SelfTestRunsEveryStepWhateverTheOneBeforeGave) {
    startModel({{0x8202, FakeReply::words({0, 0})}, {0x8205, FakeReply::words({3, 0, 1})}});
    const std::string out = command("buffer", "test 300 4 3");
    EXPECT_EQ(out,
              "+ Pattern = (12C), Page = (3), Len =(4) \n"
              "+ Load Page 3 with test pattern 12C (fail) \n"
              "+ Write Page (3)  (fail) \n"
              "+ Read Page (3)  (ok) \n"
              "+ Test Pattern Failed at buffer[0]= (FF) \n"
              "+ Flash buffer test  (fail) \n");
}

TEST_F(BootCommandTest, CoffRefusesWhatItCannotSend) {
    startModel();
    const std::string file =
        writeCoffFile("app.out", coffFile({CoffSection(0x1000, sectionData(8, 1))}));
    const std::string wrongTarget =
        writeCoffFile("other.out", coffFile({CoffSection(0x1000, sectionData(8, 1))}, 0x99));
    const struct {
        std::string rest;
        std::string out;
    } cases[] = {
        {"coff " + file + " 0",
         "- chunk size 0 refused: use an even number of bytes from 2 to 512\n"},
        {"coff " + file + " 127",
         "- chunk size 127 refused: use an even number of bytes from 2 to 512\n"},
        {"coff " + file + " 514",
         "- chunk size 514 refused: use an even number of bytes from 2 to 512\n"},
        {"coff /nonexistent/app.out",
         "- unable to create source object\n- /nonexistent/app.out: cannot open or read the "
         "file\n"},
        {"coff " + wrongTarget,
         "- unable to create source object\n- " + wrongTarget +
             ": not a COFF file for the inverter's processor (target ID is not 146)\n"},
        {"coff", "- unable to create source object\n- no file name given\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command("boot", c.rest.c_str()), c.out) << c.rest;
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(BootCommandTest, CoffSendsThePagesWithDotsThenTheResult) {
    startModel();
    const std::vector<uint8_t> data = sectionData(600, 0x3000);  // 1200 bytes: 3 pages
    const std::string file = writeCoffFile("app3.out", coffFile({CoffSection(0x1000, data)}));
    std::vector<uint8_t> image = data;
    image.resize(1536, 0xFF);
    Crc16 crc;
    crc.update(ByteView(image.data(), 1536));
    char expected[96];
    std::snprintf(expected, sizeof expected, "...+ sent 3 pages, ( 0x%04x = %d crc)\n", crc.value(),
                  crc.value());
    EXPECT_EQ(command("boot", ("coff " + file).c_str()), expected);
    EXPECT_EQ(model.flash.size(), 3u);

    model.wrongCrcAnswers = 3;
    EXPECT_EQ(command("boot", ("coff " + file + " 256").c_str()), "- fail\n");
}
