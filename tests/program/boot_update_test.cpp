// boot update end to end: the built program updates the turbine of a
// turbinectl-sim that lives across several runs, so what one run wrote the
// next one finds.  The flash is judged by the bootloader's CRC over the
// image's pages against a CRC computed here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/crc16.h"
#include "firmware/coff_writer.h"
#include "support/json_schema_check.h"
#include "support/program_runner.h"
#include "support/pseudo_terminal.h"

namespace {

constexpr uint32_t kPageBytes = 512;

struct Image {
    std::string path;
    std::vector<uint8_t> bytes;  // whole pages
};

// An image of `pages` pages whose words count up from `seed`; `changedPage`
// (when given) has one word changed.
Image makeImage(const std::string& name, uint32_t pages, uint16_t seed, int changedPage = -1) {
    std::vector<uint8_t> data = sectionData(pages * kPageBytes / 2, seed);
    if (changedPage >= 0) data[changedPage * kPageBytes + 10] ^= 0x5A;
    return {writeCoffFile(name, coffFile({CoffSection(0x1000, data)})), data};
}

std::string crcLine(const Image& image) {
    Crc16 crc;
    crc.update(ByteView(image.bytes.data(), static_cast<uint32_t>(image.bytes.size())));
    char line[64];
    std::snprintf(line, sizeof line, " + crc ( %04x ) : %d\n", crc.value(), crc.value());
    return line;
}

// What the bootloader says of the flash under the image's pages (it answers
// only while the turbine is in it).
std::string flashCrcLine(const SimServer& sim, const Image& image) {
    const RunResult r =
        runTurbinectl({"-D", sim.devicePath()},
                      "boot enter\nboot crc " + std::to_string(image.bytes.size() / kPageBytes) +
                          "\nboot exit\n");
    const size_t at = r.out.find(" + crc");
    if (at == std::string::npos) return r.out;
    return r.out.substr(at, r.out.find('\n', at) + 1 - at);
}

RunResult update(const SimServer& sim, const Image& image, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"-D",       sim.devicePath(), "boot", "update",
                                     image.path, "--version",      "7"};
    args.insert(args.end(), more.begin(), more.end());
    return runTurbinectl(args);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(BootUpdate, WritesTheImageThenOnlyThePageThatDiffers) {
    SimServer sim;
    ASSERT_TRUE(sim.ok());
    const Image first = makeImage("a.out", 6, 0x1200);
    const RunResult full = update(sim, first);
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.err, "");
    EXPECT_TRUE(has(full.out, "+ image " + first.path + ": 6 pages\n")) << full.out;
    EXPECT_TRUE(has(full.out, "runs application ")) << full.out;
    EXPECT_TRUE(has(full.out, "+ 6 of 6 pages differ from the image: 0-5\n......\n")) << full.out;
    EXPECT_TRUE(has(full.out, "+ updated: 6 pages written, 0 skipped, ")) << full.out;
    EXPECT_EQ(flashCrcLine(sim, first), crcLine(first));

    const Image second = makeImage("b.out", 6, 0x1200, 4);
    const RunResult one = update(sim, second);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(has(one.out, "+ 1 of 6 pages differ from the image: 4\n.\n")) << one.out;
    EXPECT_TRUE(has(one.out, "+ updated: 1 pages written, 5 skipped, ")) << one.out;
    EXPECT_EQ(flashCrcLine(sim, second), crcLine(second));
    // The application runs again.
    EXPECT_EQ(runTurbinectl({"-D", sim.devicePath(), "stat"}).status, 0);
}

TEST(BootUpdate, AnInterruptedUpdateResumesWhereItStopped) {
    SimServer sim;
    ASSERT_TRUE(sim.ok());
    const Image image = makeImage("c.out", 40, 0x4400);
    const RunResult cut =
        runTurbinectl({"-D", sim.devicePath(), "boot", "update", image.path, "--version", "7"}, "",
                      {}, 60000, SignalOnOutput{SIGINT, "......."});
    EXPECT_EQ(cut.status, 130) << cut.err;
    EXPECT_TRUE(
        has(cut.err, "turbinectl: firmware update of " + image.path + " interrupted at page "))
        << cut.err;
    EXPECT_TRUE(has(cut.err, "the same boot update resumes")) << cut.err;
    EXPECT_FALSE(has(cut.out, "+ updated")) << cut.out;

    const RunResult resumed = update(sim, image);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(has(resumed.out, "is in its bootloader\n")) << resumed.out;
    // The pages stored before the signal are not written again.
    const size_t at = resumed.out.find("+ updated: ");
    ASSERT_NE(at, std::string::npos) << resumed.out;
    unsigned written = 0, skipped = 0;
    ASSERT_EQ(std::sscanf(resumed.out.c_str() + at, "+ updated: %u pages written, %u skipped",
                          &written, &skipped),
              2);
    EXPECT_EQ(written + skipped, 40u);
    EXPECT_GE(skipped, 7u);
    EXPECT_EQ(flashCrcLine(sim, image), crcLine(image));
}

TEST(BootUpdate, ADryRunComparesAndWritesNothing) {
    SimServer sim;
    ASSERT_TRUE(sim.ok());
    const Image image = makeImage("d.out", 3, 0x2000);
    const std::string before = flashCrcLine(sim, image);
    const RunResult dry = update(sim, image, {"--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(has(dry.out, "+ 3 of 3 pages differ from the image: 0-2\n")) << dry.out;
    EXPECT_TRUE(has(dry.out, "+ dry run: 3 pages would be written, 0 skipped; nothing written\n"))
        << dry.out;
    EXPECT_EQ(flashCrcLine(sim, image), before);
    // The turbine was taken out of its bootloader again.
    EXPECT_EQ(runTurbinectl({"-D", sim.devicePath(), "stat"}).status, 0);
}

// Refusals before anything is written, each with its reason on standard error.
TEST(BootUpdate, RefusesBeforeWriting) {
    const Image image = makeImage("e.out", 2, 0x2100);
    const std::string broken = writeTempFile("broken.out", "not a coff file at all, too short");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string reason;
    } cases[] = {
        {{"-D", "sim", "boot", "update"}, 2, "boot update needs a firmware image file"},
        {{"-D", "sim", "boot", "update", image.path, "--chunk", "3"},
         2,
         "--chunk needs an even number"},
        {{"-D", "sim", "boot", "update", broken}, 2, "refused: not a COFF file"},
        {{"-D", "sim", "boot", "update", image.path}, 2, "has no application version recorded"},
        {{"-d100", "-D", "sim:loss=0.75,seed=2", "boot", "update", image.path, "--version", "7"},
         2,
         "too poor for a firmware update"},
    };
    for (const auto& c : cases) {
        const RunResult r = runTurbinectl(c.args);
        EXPECT_EQ(r.status, c.status) << c.reason << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.reason)) << r.err;
        EXPECT_FALSE(has(r.out, "pages differ")) << r.out;
    }
}

TEST(BootUpdate, JsonGivesOneRecordTheSchemaTakes) {
    const Image image = makeImage("f.out", 2, 0x2200);
    const RunResult r =
        runTurbinectl({"--json", "-D", "sim", "boot", "update", image.path, "--version", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"command\":\"boot update\"", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_TRUE(has(r.out, "\"pages_written\":2")) << r.out;
    EXPECT_TRUE(has(r.out, "\"recorded_version\":\"7\",\"application_version\":\"")) << r.out;
    // The time and the rate as the "+ updated:" line rounds them: tenths of a
    // second, whole bytes a second.
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("\"seconds\":\\d+(\\.\\d)?,\"bytes_per_s\":\\d+\\}")))
        << r.out;
    EXPECT_EQ(linesFailingTheSchema({r.out.substr(0, r.out.size() - 1)}), 0);
}

// On a terminal the progress is one line rewritten after each page; its last
// state shows every page written.
TEST(BootUpdate, OnATerminalProgressIsOneUpdatingLine) {
    const Image image = makeImage("g.out", 3, 0x2300);
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = open(terminal.slavePath().c_str(), O_WRONLY);
        if (out < 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        execl(TURBINECTL_BIN, TURBINECTL_BIN, "-D", "sim", "boot", "update", image.path.c_str(),
              "--version", "7", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    int status = -1;
    for (int rounds = 0; rounds < 600; ++rounds) {
        const std::vector<uint8_t> bytes = terminal.readAvailable(50);
        seen.append(bytes.begin(), bytes.end());
        if (waitpid(child, &status, WNOHANG) == child) {
            const std::vector<uint8_t> rest = terminal.readAvailable(100);
            seen.append(rest.begin(), rest.end());
            break;
        }
    }
    ASSERT_TRUE(WIFEXITED(status)) << seen;
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    EXPECT_FALSE(has(seen, "...")) << seen;
    const size_t summary = seen.find("+ updated: ");
    ASSERT_NE(summary, std::string::npos) << seen;
    const std::string progress = seen.substr(0, summary);
    EXPECT_TRUE(has(progress, "\rpage 0/3   0%")) << progress;
    const size_t last = progress.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(progress.substr(last, 15), "\rpage 3/3 100% ") << progress;
    EXPECT_EQ(progress.back(), '\n');
}
