// Firmware images that cannot be programmed whole, end to end: the built
// turbinectl refuses them before anything goes to the turbine, names the file
// and why, and the simulated bootloader shows that no page was stored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "firmware/coff_writer.h"
#include "support/program_runner.h"

namespace {

// The number of flash pages the simulated bootloader holds data in: the
// fifth word of its status ("+ boot stat  <state>, <bootloader>, <page words>,
// <flash pages>, <pages holding data>, ...").
int storedPages(const SimServer& sim) {
    const RunResult r =
        runTurbinectl({"-D", sim.devicePath()}, "boot enter\nboot stat\nboot exit\n");
    std::smatch m;
    const std::regex words("\\+ boot stat  [A-Z_0-9]+, \\d+, \\d+, \\d+, (\\d+),");
    if (!std::regex_search(r.out, m, words)) return -1;
    return std::stoi(m[1]);
}

}  // namespace

// A section whose end wraps past 2^32 words, or that starts below the flash
// and reaches into it, used to be left out while the rest was programmed and
// the update reported success.
TEST(FirmwareImageRefusal, SectionsOutsideTheFlashRefuseTheWholeImage) {
    const struct {
        const char* what;
        std::vector<CoffSection> sections;
        std::string reason;
    } cases[] = {
        {"wraps past 2^32",
         {{0x1000, sectionData(256, 1)}, {-0x100, sectionData(0x200, 2)}},
         "section 2 (.sec1) at words 0xffffff00-0x1000000ff wraps past the end of the 32-bit "
         "address space"},
        {"reaches into the flash from below",
         {{0x1000, sectionData(256, 1)}, {0x0F00, sectionData(0x200, 2)}},
         "section 2 (.sec1) at words 0x00000f00-0x000010ff starts below the flash at 0x1000 and "
         "reaches into it"},
    };
    SimServer sim;
    ASSERT_TRUE(sim.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeCoffFile("outside.out", coffFile(c.sections));
        const RunResult update =
            runTurbinectl({"-D", sim.devicePath(), "boot", "update", path, "--version", "7"});
        EXPECT_EQ(update.status, 2);
        EXPECT_EQ(update.out, "");
        EXPECT_EQ(update.err, "turbinectl: firmware image " + path + " refused: " + c.reason +
                                  "; nothing sent\n");

        const RunResult coff = runTurbinectl({"-D", sim.devicePath()},
                                             "boot enter\nboot coff " + path + "\nboot exit\n");
        // The console's prompts are not what this test is about.
        std::string out = coff.out;
        for (size_t at; (at = out.find("% ")) != std::string::npos;) out.erase(at, 2);
        EXPECT_EQ(coff.status, 2);
        EXPECT_EQ(out, "+ entered\n- unable to create source object\n- " + path + ": " + c.reason +
                           "\n+ exit\n");
        EXPECT_EQ(coff.err, "turbinectl: firmware image " + path + " refused: " + c.reason +
                                "; nothing sent\n");
    }
    EXPECT_EQ(storedPages(sim), 0);
}

// A FIFO used to hold the open until a signal; it is refused at once.
TEST(FirmwareImageRefusal, AFifoIsRefusedWithoutWaiting) {
    const std::string fifo = writeTempFile("image.fifo", "") + "-pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string reason =
        "turbinectl: firmware image " + fifo + " is a FIFO, not a regular file; nothing sent\n";
    const struct {
        std::vector<std::string> words;
        std::string out;
    } cases[] = {
        {{"boot", "update", fifo, "--version", "7"}, ""},
        {{"boot", "coff", fifo},
         "- unable to create source object\n- " + fifo + ": not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        std::vector<std::string> args = {"-D", "sim"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        // The limit only keeps a hanging run from holding up the suite.
        const RunResult r = runTurbinectl(args, "", {}, 20000);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, reason);
    }
    unlink(fifo.c_str());
}
