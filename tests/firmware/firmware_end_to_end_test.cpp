// Firmware updates with the built turbinectl against turbinectl-sim, through
// the real serial code on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "coff_writer.h"
#include "core/crc16.h"
#include "support/line_settings.h"
#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

// The flash image of the two sections below: 256 words at 0x1000 and 128
// words at 0x1200 make three pages with an erased page in the middle.
struct TestFirmware {
    std::vector<uint8_t> image;
    std::string path;
};

const TestFirmware& testFirmware() {
    static const TestFirmware firmware = [] {
        const auto first = sectionData(256, 0x1234);
        const auto second = sectionData(128, 0xA5A5);
        TestFirmware f;
        f.path = writeCoffFile("firmware.out",
                               coffFile({CoffSection(0x1000, first), CoffSection(0x1200, second),
                                         CoffSection(0x0400, sectionData(8, 1), 1)}));
        f.image.assign(1536, 0xFF);
        std::copy(first.begin(), first.end(), f.image.begin());
        std::copy(second.begin(), second.end(), f.image.begin() + 1024);
        return f;
    }();
    return firmware;
}

uint16_t crcOf(const uint8_t* data, size_t n) {
    Crc16 crc;
    crc.update(ByteView(data, static_cast<uint32_t>(n)));
    return crc.value();
}

std::string format(const char* pattern, int a, int b) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// Runs one command line against the simulator; the output of a successful run.
template <typename Site>
std::string run(const Site& sim, std::vector<std::string> words,
                const std::vector<std::pair<std::string, std::string>>& env = {}) {
    words.insert(words.begin(), {"-D", sim.devicePath()});
    const RunResult r = runTurbinectl(words, "", env, 120000);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The same for a run whose command fails: status 2, and standard error holds
// the reason line that contains `reason`.
template <typename Site>
std::string runFailing(const Site& sim, std::vector<std::string> words, const char* reason,
                       const std::vector<std::pair<std::string, std::string>>& env = {}) {
    words.insert(words.begin(), {"-D", sim.devicePath()});
    const RunResult r = runTurbinectl(words, "", env, 120000);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("turbinectl: ")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    return r.out;
}

// The 16-bit words of a "+ boot stat" or "+ boot chek" line.
std::vector<long> statusWords(const std::string& line) {
    std::vector<long> words;
    std::smatch m;
    std::string rest = line;
    // A word that equals a firmware constant is shown by its name; -1 holds its place.
    const std::regex word(" (\\d+|[A-Z_]+),");
    while (std::regex_search(rest, m, word)) {
        const std::string w = m[1];
        words.push_back(w[0] >= '0' && w[0] <= '9' ? std::stol(w) : -1);
        rest = m.suffix();
    }
    return words;
}

}  // namespace

// The programmed flash holds the image whatever the radio does: page CRCs over
// all three pages and over the erased middle page, and the bytes of the last
// page read back through the buffer.
TEST(FirmwareEndToEnd, CoffLeavesTheFlashEqualToTheImage) {
    const TestFirmware& firmware = testFirmware();
    const uint16_t imageCrc = crcOf(firmware.image.data(), firmware.image.size());
    const uint16_t middleCrc = crcOf(firmware.image.data() + 512, 512);
    std::string lastPageStart = "+ read 0 - 16\n";
    for (int i = 0; i < 16; ++i) lastPageStart += format(" %02x", firmware.image[1024 + i], 0);
    lastPageStart += "\n";

    for (const char* options : {"seed=3", "seed=4,loss=0.05", "seed=5,bufcrc-fail=2"}) {
        SCOPED_TRACE(options);
        StatefulSimSite sim({options});
        EXPECT_EQ(run(sim, {"boot", "enter"}), "+ entered\n");
        EXPECT_EQ(run(sim, {"boot", "coff", firmware.path}),
                  format("...+ sent 3 pages, ( 0x%04x = %d crc)\n", imageCrc, imageCrc));
        EXPECT_EQ(run(sim, {"boot", "crc", "3"}),
                  format(" + crc ( %04x ) : %d\n", imageCrc, imageCrc));
        EXPECT_EQ(run(sim, {"boot", "crce", "1", "1"}),
                  format(" + crc ( %04x ) : %d\n", middleCrc, middleCrc));
        EXPECT_EQ(run(sim, {"buffer", "load", "2"}), "+ page 2 loaded to buffer\n");
        EXPECT_EQ(run(sim, {"buffer", "read", "16", "0"}), lastPageStart);
    }
}

TEST(FirmwareEndToEnd, PageThatNeverVerifiesStopsTheRunWithNothingStored) {
    SimServer sim({"seed=6,bufcrc-fail=3"});
    ASSERT_TRUE(sim.ok());
    std::vector<uint8_t> erased(512, 0xFF);
    const uint16_t erasedCrc = crcOf(erased.data(), erased.size());
    EXPECT_EQ(run(sim, {"boot", "enter"}), "+ entered\n");
    EXPECT_EQ(runFailing(sim, {"boot", "coff", testFirmware().path},
                         "failed at page 1 of 3: the bootloader at radio 00000000-00000000 "
                         "answered request 0x8204 without confirming it"),
              "- fail\n");
    EXPECT_EQ(run(sim, {"boot", "crc", "1"}),
              format(" + crc ( %04x ) : %d\n", erasedCrc, erasedCrc));
}

TEST(FirmwareEndToEnd, SafeUpdateProcedure) {
    const TestFirmware& firmware = testFirmware();
    const uint16_t imageCrc = crcOf(firmware.image.data(), firmware.image.size());
    SimServer sim({"seed=7"});
    ASSERT_TRUE(sim.ok());

    // While the application runs the bootloader's flash operations go unanswered.
    EXPECT_EQ(runFailing(sim, {"-r1", "-d300", "buffer", "load", "1"},
                         "no answer from the bootloader at radio 00000000-00000000 to request "
                         "0x8206 after 1 attempt"),
              "");
    EXPECT_EQ(run(sim, {"boot", "enter"}), "+ entered\n");
    EXPECT_EQ(run(sim, {"buffer", "test", "85", "16", "3"}),
              "+ Pattern = (55), Page = (3), Len =(16) \n"
              "+ Load Page 3 with test pattern 55 (ok) \n"
              "+ Write Page (3)  (ok) \n"
              "+ Read Page (3)  (ok) \n"
              "+ Verfiy Test Pattern (ok) \n"
              "+ Flash buffer test  (ok) \n");
    EXPECT_EQ(run(sim, {"boot", "clear"}), "+ bool clear app\n");
    EXPECT_EQ(run(sim, {"boot", "coff", firmware.path, "512"}),
              format("...+ sent 3 pages, ( 0x%04x = %d crc)\n", imageCrc, imageCrc));
    const std::string crc = std::to_string(imageCrc);
    EXPECT_EQ(run(sim, {"boot", "preset", "3", crc, "300"}), "! preset recorded\n");

    const std::vector<long> words = statusWords(run(sim, {"boot", "stat"}));
    ASSERT_GE(words.size(), 13u);
    EXPECT_GE(words[1], 406);        // bootloader word
    EXPECT_EQ(words[9], 44);         // version 300 keeps its low 8 bits in the record
    EXPECT_EQ(words[12], imageCrc);  // recorded CRC

    EXPECT_EQ(run(sim, {"boot", "exit"}), "+ exit\n");
    EXPECT_EQ(run(sim, {"boot", "reset", "1"}), "|reset");
    const std::vector<long> after = statusWords(run(sim, {"boot", "stat"}));
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0], 17);  // the application runs again
}

TEST(FirmwareEndToEnd, BufferCommandsOnTheSimulatedBootloader) {
    SimServer sim({"seed=9"});
    ASSERT_TRUE(sim.ok());
    EXPECT_EQ(run(sim, {"boot", "enter"}), "+ entered\n");
    EXPECT_EQ(run(sim, {"buffer", "write", "8", "1", "2", "3", "4"}), "+ wrote 4 bytes\n");
    EXPECT_EQ(run(sim, {"buffer", "read", "8", "8"}), "+ read 8 - 8\n 01 02 03 04 ff ff ff ff\n");
    EXPECT_EQ(run(sim, {"buffer", "value", "4", "8"}), "+ read 8 - 4\n 0513, 1027,\n");

    std::vector<uint8_t> buffer(512, 0xFF);
    for (uint8_t i = 0; i < 4; ++i) buffer[16 + i] = static_cast<uint8_t>(i + 1);
    const uint16_t crc = crcOf(buffer.data(), buffer.size());
    EXPECT_EQ(run(sim, {"buffer", "crc"}), format("+ buffer crc (%04x) %d\n", crc, crc));
    // The bootloader stores the buffer only under its own CRC.
    EXPECT_EQ(runFailing(sim, {"buffer", "stor", "5", std::to_string(crc ^ 1)},
                         "answered request 0x8205 without confirming it"),
              "");
    EXPECT_EQ(run(sim, {"boot", "crce", "1", "5"}),
              format(" + crc ( %04x ) : %d\n", crcOf(std::vector<uint8_t>(512, 0xFF).data(), 512),
                     crcOf(std::vector<uint8_t>(512, 0xFF).data(), 512)));
    EXPECT_EQ(run(sim, {"buffer", "stor", "5", std::to_string(crc)}), "+ page 5 recorded\n");
    EXPECT_EQ(run(sim, {"boot", "crce", "1", "5"}), format(" + crc ( %04x ) : %d\n", crc, crc));
    EXPECT_EQ(run(sim, {"boot", "halt"}), "+ halted 0300\n");
}

// Both sides take the guard words from the same settings: with matching
// values the bootloader is entered; with another entry guard it is not.
TEST(FirmwareEndToEnd, GuardWordsComeFromTheFirmwareSettings) {
    setenv("TURBINECTL_BOOT_ENTRY_GUARD", "0x1e57", 1);
    setenv("TURBINECTL_BOOT_ENTRY_CONFIRM", "0x0c0f", 1);
    SimServer sim({"seed=8"});
    unsetenv("TURBINECTL_BOOT_ENTRY_GUARD");
    unsetenv("TURBINECTL_BOOT_ENTRY_CONFIRM");
    ASSERT_TRUE(sim.ok());
    EXPECT_EQ(runFailing(sim, {"-r1", "-d300", "boot", "enter"},
                         "answered request 0x8108 without confirming it",
                         {{"TURBINECTL_BOOT_ENTRY_GUARD", "0x1e58"},
                          {"TURBINECTL_BOOT_ENTRY_CONFIRM", "0x0c0f"}}),
              "");
    EXPECT_EQ(run(sim, {"boot", "enter"},
                  {{"TURBINECTL_BOOT_ENTRY_GUARD", "0x1e57"},
                   {"TURBINECTL_BOOT_ENTRY_CONFIRM", "0x0c0f"}}),
              "+ entered\n");
}

namespace {}  // namespace

// Ctrl-C or SIGTERM in the middle of a firmware write ends the exchange, says
// which page was cut short and that the turbine stays in its bootloader, puts
// the line's settings back, still writes the traffic report, and ends with
// 128 + the signal.
TEST(FirmwareEndToEnd, AnInterruptedWriteSaysWhereItStoppedAndGivesTheLineBack) {
    const TestFirmware& firmware = testFirmware();
    const struct {
        int signal;
        int status;
        const char* name;
    } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A slow line, so that the signal lands while pages are still going out.
        SimServer sim({"seed=7", "baud=19200"});
        ASSERT_TRUE(sim.ok());
        termios before{};
        ASSERT_TRUE(lineSettings(sim.devicePath(), before));
        EXPECT_EQ(run(sim, {"boot", "enter"}), "+ entered\n");

        const RunResult r =
            runTurbinectl({"-D", sim.devicePath(), "-l", "boot", "coff", firmware.path, "512"}, "",
                          {}, 60000, SignalOnOutput{c.signal, "."});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.find("+ sent"), std::string::npos) << r.out;
        // The traffic report asked for is still written.
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\\+zb=\\d+,\\d+;[\\d,;]+\n$"))) << r.out;
        EXPECT_TRUE(std::regex_search(
            r.err, std::regex("turbinectl: firmware write of " + firmware.path +
                              " interrupted at page [23] of 3: the turbine is left in its "
                              "bootloader \\(write the image again, or leave with 'boot exit'\\)\n"
                              "turbinectl: interrupted by " +
                              c.name + " during 'boot'\n")))
            << r.err;
        termios after{};
        ASSERT_TRUE(lineSettings(sim.devicePath(), after));
        EXPECT_TRUE(sameSettings(before, after));
        // The turbine is still in its bootloader and answers there.
        EXPECT_EQ(run(sim, {"boot", "exit"}), "+ exit\n");
    }
}
