// The exact text of the boot, buffer and sp words where no narrower test
// pins it, run with the built program on the in-process simulated site in
// virtual time: the lines of a whole boot update, and the order of the lines
// on standard output against the reason on standard error, seen through one
// pipe as a terminal or a `2>&1` would see them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "firmware/coff_writer.h"
#include "support/program_runner.h"

namespace {

constexpr uint32_t kPageBytes = 512;

// Standard output and standard error of one run, written into the same pipe.
struct MergedRun {
    std::string out;
    int status = -1;
};

MergedRun runMerged(const std::vector<std::string>& args, const std::string& input = "") {
    MergedRun result;
    int in[2], out[2];
    if (pipe(in) != 0) return result;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return result;
    }
    std::vector<char*> argv = argvOf(TURBINECTL_BIN, args);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execv(TURBINECTL_BIN, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty()) {
        const ssize_t written = write(in[1], input.data(), input.size());
        (void)written;
    }
    close(in[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    close(out[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

const std::string kSim = "sim:virtual-time=1";

std::string imageOf(const std::string& name, uint32_t pages, uint16_t seed) {
    return writeCoffFile(
        name, coffFile({CoffSection(0x1000, sectionData(pages * kPageBytes / 2, seed))}));
}

// The time and the rate of the "+ updated:" line as S and R: they follow how
// the pages are written, which this test does not judge.
std::string withoutFigures(const std::string& text) {
    return std::regex_replace(text, std::regex(", [0-9]+\\.[0-9] s, [0-9]+ B/s;"), ", S s, R B/s;");
}

}  // namespace

// Every line of an update and of a dry run, with the figures virtual time
// gives: the image, the link probes, what the turbine runs, the comparison,
// a dot a page and the summary.
TEST(FirmwareSetpointText, BootUpdateLinesAsTheyAreToday) {
    const std::string image = imageOf("text.out", 3, 0x3100);
    const RunResult updated =
        runTurbinectl({"-D", kSim, "boot", "update", image, "--version", "7"});
    ASSERT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(updated.err, "");
    const std::string link =
        "+ link to the turbine: 3 of 3 probes answered, 0 undelivered, round trip 6/6/6 ms "
        "(min/median/max)\n";
    EXPECT_EQ(withoutFigures(updated.out),
              "+ image " + image + ": 3 pages\n" + link +
                  "+ the turbine runs application 4.12.03\n"
                  "+ 3 of 3 pages differ from the image: 0-2\n"
                  "...\n"
                  "+ updated: 3 pages written, 0 skipped, S s, R B/s; the turbine runs "
                  "application 4.12.03 (image crc 0x7e14, version 7 recorded)\n");

    const RunResult dry =
        runTurbinectl({"-D", kSim, "boot", "update", image, "--version", "7", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "+ image " + image + ": 3 pages\n" + link +
                           "+ the turbine runs application 4.12.03\n"
                           "+ 3 of 3 pages differ from the image: 0-2\n"
                           "+ dry run: 3 pages would be written, 0 skipped; nothing written\n");
}

// The lines a command prints before it fails come before its reason line.
TEST(FirmwareSetpointText, StandardOutputComesBeforeTheReason) {
    const std::string image = imageOf("order.out", 2, 0x3200);
    const std::string table = writeTempFile("grid.csv", "G,3,1,2,3\n");
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;
    } cases[] = {
        {{"-D", kSim, "-t", "55", "sp", "calc"},
         "",
         2,
         "- fault\nturbinectl: turbine 55 is not on this site (discovery found 101; choose a "
         "module with -z)\n"},
        {{"-D", "sim:virtual-time=1,loss=0.9,seed=3", "sp", "read", table},
         "",
         2,
         "G: \nturbinectl: setpoint file " + table +
             " not loaded: 1 of 1 table lines were not written completely; the first stopped at "
             "table G element 0: no answer from the inverter at radio 00000000-00000000 to "
             "request 0x5812 after 4 attempts\n"},
        {{"-D", kSim, "-t", "55", "boot", "reset", "1"},
         "",
         2,
         "|resetturbinectl: turbine 55 is not on this site (discovery found 101; choose a "
         "module with -z)\n"},
        {{"-D", kSim, "boot", "prog", "40", "777"},
         "",
         2,
         "- usage <pages> <crc> <version>\nturbinectl: boot prog 40 777 refused: the version "
         "is missing; it takes <pages> <crc> <version>, pages and version not 0; nothing sent\n"},
        {{"-D", kSim, "buffer", "test", "85", "16", "3"},
         "",
         2,
         "+ Pattern = (55), Page = (3), Len =(16) \n"
         "+ Load Page 3 with test pattern 55 (fail) \n"
         "+ Write Page (3)  (fail) \n"
         "+ Read Page (3)  (fail) \n"
         "+ Flash buffer test  (fail) \n"
         "turbinectl: flash buffer test on page 3 failed\n"},
        {{"-D", kSim, "boot", "update", image},
         "",
         2,
         "+ image " + image +
             ": 2 pages\n+ link to the turbine: 3 of 3 probes answered, 0 undelivered, round "
             "trip 6/6/6 ms (min/median/max)\n+ the turbine runs application 4.12.03\n"
             "turbinectl: firmware update of " +
             image +
             ": the bootloader of the turbine has no application version recorded: give the "
             "image's with --version N; nothing written\n"},
        {{"-D", kSim},
         "boot enter\nboot prog 3 4 7\nboot exit\n",
         0,
         "+ entered\n! programmed\n+ exit\n"},
    };
    for (const auto& c : cases) {
        const MergedRun r = runMerged(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.out, c.out) << c.args.back() << " " << c.input;
    }
}
