#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/program_runner.h"

namespace {

const char kUsage[] =
    "usage: turbinectl [-v|-vv] [-bN] [-pN] [-D <device>] [-dN] [-rN] [-kN] [-t<turb>] "
    "[-z <zbaddr>] [-i<c>] [-l|-lf] [--json] [--drain MS] [--window K] [--discover] [--cache-age "
    "S] "
    "[--record FILE] "
    "[-h|--help|--version] [command line]\n";
const char kNoComm[] = "unable to establish comm.\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Turbinectl, UsageEndsTheRunBeforeConnecting) {
    // The device does not exist: -h must win before any connect is tried.
    for (auto args :
         {std::vector<std::string>{"-h"},
          std::vector<std::string>{"-D", "/nonexistent/tty", "-l", "-v", "-h", "stat"}}) {
        RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Turbinectl, HelpListsTheOptionsAndCommandFamilies) {
    RunResult r = runTurbinectl({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* part : {"-v, -vv",
                             "-bN",
                             "-pN",
                             "-D <device>",
                             "-dN",
                             "-rN",
                             "-kN",
                             "-t<turb>",
                             "-z <zbaddr>",
                             "-i<c>",
                             "-l, -lf",
                             "/var/tmp/zb.log",
                             "stat, msta, dsta",
                             "inv, turb, secu, key, ena",
                             "sp ",
                             "boot, buffer",
                             "anem",
                             "zb, zbat, zat, zls, ztar, zinf, intf",
                             "set, sleep, wait, file, read, clr",
                             "end "}) {
        EXPECT_TRUE(contains(r.out, part)) << part;
    }
}

// Each option --help describes is named by the usage line of -h.
TEST(Turbinectl, TheUsageLineNamesEveryOptionOfTheHelp) {
    const RunResult help = runTurbinectl({"--help"});
    const std::string usage = runTurbinectl({"-h"}).out;
    std::istringstream lines(help.out);
    int options = 0;
    const std::regex optionLine("  (-[-A-Za-z]+)[^ ,]*(, (-[-A-Za-z]+))?.*");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, optionLine)) continue;
        for (int group : {1, 3}) {
            const std::string option = m[group].str();
            if (option.empty()) continue;
            ++options;
            bool named = false;
            for (char after : {' ', ']', '|', '<'})
                named = named || contains(usage, option + after);
            EXPECT_TRUE(named) << option << " is not in " << usage;
        }
    }
    EXPECT_GE(options, 15) << help.out;  // -v -vv -b -p -D -d -r -k -t -z -i -l -lf -h --help ...
}

TEST(Turbinectl, VersionNamesTheBuildAndEndsBeforeConnecting) {
    for (auto args :
         {std::vector<std::string>{"--version"},
          std::vector<std::string>{"-D", "/nonexistent/tty", "-l", "--version", "stat"}}) {
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(std::regex_match(
            r.out, std::regex("turbinectl \\d+\\.\\d+\\.\\d+( \\(git [^()\n]+\\))?\n")))
            << r.out;
    }
    // The simulator names the same build.
    FILE* sim = popen(TURBINECTL_SIM_BIN " --version", "r");
    ASSERT_NE(sim, nullptr);
    char line[256] = "";
    const bool read = std::fgets(line, sizeof line, sim) != nullptr;
    EXPECT_EQ(pclose(sim), 0);
    EXPECT_TRUE(read);
    EXPECT_EQ(std::string(line), "turbinectl-sim" + runTurbinectl({"--version"}).out.substr(10));
}

// "help" lists the families; "help <family>" every word the family takes,
// also those its own short help leaves out; a word without help is no command.
TEST(Turbinectl, TheHelpWordListsFamiliesAndEveryWordOfOne) {
    RunResult r = runTurbinectl({"-D", "sim", "help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* part :
         {"  stat ", "  inv      inv help ", "  sp       sp help ", "  boot     boot help ",
          "  buffer   buffer help ", "  anem ", "  zb       zb help ", "  set      set help "}) {
        EXPECT_TRUE(contains(r.out, part)) << part << " in\n" << r.out;
    }

    r = runTurbinectl({"-D", "sim", "help", "inv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* word : {"  inv ver ", "  inv cfg ", "  inv dlog ", "  inv ddm ",
                             "  inv ripple ", "  inv stall ", "  inv lock ", "  turb "}) {
        EXPECT_TRUE(contains(r.out, word)) << word << " in\n" << r.out;
    }

    // The console takes it too; "set help" names "seq", which no word takes.
    r = runTurbinectl({"-D", "sim"}, "help set\nend\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "  set retry ")) << r.out;
    EXPECT_FALSE(contains(r.out, "seq")) << r.out;

    r = runTurbinectl({"-D", "sim", "help", "nosuch"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "turbinectl: no help for 'nosuch' (try 'help')\n");
}

// help and plot read nothing from the radio: as the command line they run
// without opening a device (and without a traffic report), while any other
// command, and the console, still needs one.
TEST(Turbinectl, HelpAndPlotRunWithoutADevice) {
    const RunResult linked = runTurbinectl({"-D", "sim", "help", "plot"});
    RunResult r = runTurbinectl({"-l", "-D", "/nonexistent/tty", "help", "plot"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, linked.out);
    EXPECT_TRUE(contains(r.out, "  plot <LOG.csv> ")) << r.out;

    r = runTurbinectl({"-D", "/nonexistent/tty", "plot"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("turbinectl: plot needs a watch CSV file")) << r.err;

    r = runTurbinectl({"-D", "/nonexistent/tty"}, "help\nend\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.err, kNoComm)) << r.err;
    r = runTurbinectl({"-D", "/nonexistent/tty", "sleep", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.err, kNoComm)) << r.err;
}

TEST(Turbinectl, AFailedConnectEndsWithCodeOneAndNoReport) {
    RunResult r = runTurbinectl({"-l", "-D", "/nonexistent/tty", "stat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endsWith(r.err, kNoComm)) << r.err;
    EXPECT_FALSE(contains(r.out, "+zb=")) << r.out;
    EXPECT_FALSE(contains(r.out, "STAT")) << r.out;
}

TEST(Turbinectl, TheRadioTargetIsShownOnlyWhenVerboseAlreadyHolds) {
    const std::string address = "0013a20040a0e001-2001";
    RunResult before = runTurbinectl({"-v", "-z", address, "-D", "/nonexistent/tty"});
    EXPECT_EQ(before.err.rfind(" - targetting 2001\n", 0), 0u) << before.err;
    EXPECT_FALSE(contains(before.out, "targetting")) << before.out;
    RunResult after = runTurbinectl({"-z", address, "-v", "-D", "/nonexistent/tty"});
    EXPECT_FALSE(contains(after.err, "targetting")) << after.err;
    RunResult malformed = runTurbinectl({"-v", "-z", "zz", "-D", "/nonexistent/tty"});
    EXPECT_FALSE(contains(malformed.err, "targetting")) << malformed.err;
}

TEST(Turbinectl, AMalformedFirmwareConstantIsRefusedAtStart) {
    RunResult r =
        runTurbinectl({"-D", "sim", "-l", "stat"}, "", {{"TURBINECTL_SECURITY_MASK", "0x12G4"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("turbinectl: ", 0), 0u) << r.err;
    EXPECT_TRUE(contains(r.err, "TURBINECTL_SECURITY_MASK")) << r.err;
    EXPECT_FALSE(contains(r.err, "12G4")) << r.err;
    EXPECT_TRUE(endsWith(r.err, "\n"));
}

TEST(Turbinectl, FullTracesNeverShowAFirmwareConstant) {
    // Distinctive values, so that their little-endian bytes cannot turn up in
    // the traces by chance; the simulated site reads the same variables.
    const std::vector<std::pair<std::string, std::string>> env = {
        {"TURBINECTL_STALL_GUARD", "0xC3A5"},
        {"TURBINECTL_SITEKEY_GUARD", "0xD1B7"},
        {"TURBINECTL_BOOT_ENTRY_GUARD", "0xE9F6"},
        {"TURBINECTL_BOOT_ENTRY_CONFIRM", "0xBEAD"},
        {"TURBINECTL_BOOT_EXIT_CONFIRM", "0xCAFE"},
        {"TURBINECTL_HALT_RESET_GUARD", "0xF00D,0xDEC0"},
        {"TURBINECTL_SP_DEFAULT_GUARD", "0xFACE"},
        {"TURBINECTL_SP_RECORD_GUARD", "0xB0BA"},
    };
    RunResult r = runTurbinectl({"-D", "sim", "-vv"},
                                "inv stall 0\nkey reset\nboot enter\nboot exit\nboot halt\n"
                                "sp default\nsp write\nend\n",
                                env);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("+ set stall\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+ entered\n"), std::string::npos) << r.out;
    // Traces go to standard error; neither stream shows a constant.
    EXPECT_NE(r.err.find("bytes withheld: firmware constant"), std::string::npos) << r.err;
    for (const char* bytes :
         {"a5c3", "b7d1", "f6e9", "adbe", "feca", "0df0", "c0de", "ceac", "bab0"}) {
        EXPECT_EQ(r.out.find(bytes), std::string::npos) << bytes << " in\n" << r.out;
        EXPECT_EQ(r.err.find(bytes), std::string::npos) << bytes << " in\n" << r.err;
    }

    // After entering, the bootloader's state word is the entry confirmation:
    // the status shows its name, never its value (0xBEAD = 48813).
    r = runTurbinectl({"-D", "sim"}, "boot enter\nboot stat\nboot check\nend\n", env);
    EXPECT_NE(r.out.find("+ boot stat  BOOT_ENTRY_CONFIRM,"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("48813"), std::string::npos) << r.out;

    // The security-level exchange carries the challenges, from which and one
    // traced secured request the security mask could be worked out: nothing
    // of it is traced.
    r = runTurbinectl({"-D", "sim", "-vv"}, "secu 2\nend\n", env);
    EXPECT_EQ(r.out, " - security at level 2\n");
    EXPECT_TRUE(
        std::regex_match(r.err, std::regex("(\\(\\d+ bytes withheld: firmware constant\\)\n)+")))
        << r.err;
}

TEST(Turbinectl, TheConsoleEndsAtEndAndTheReportFollows) {
    // Nothing is sent: every figure of the report is still zero.
    RunResult r = runTurbinectl({"-D", "sim", "-l"}, "# a note\n\nEND\nstat\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "+zb=0,0;0,0,0;0,0\n");
    EXPECT_EQ(r.err, "");

    RunResult eof = runTurbinectl({"-D", "sim"}, "");
    EXPECT_EQ(eof.status, 0);
    EXPECT_EQ(eof.out, "");
}

TEST(Turbinectl, OneCommandLineRunsAndTheReportCountsItsTraffic) {
    RunResult r = runTurbinectl({"-t101", "-D", "sim", "-l", "stat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(r.out, "STAT: Turb ")) << r.out;
    // One request out, one reply in: at least one transmit status and one packet.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.out, m, std::regex(R"(\+zb=(\d+),(\d+);\d+,\d+,\d+;\d+,\d+\n$)")))
        << r.out;
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_GE(std::stoi(m[2]), 1);
}

TEST(Turbinectl, TheInterfaceChangeIsReportedWhenVerbose) {
    RunResult r = runTurbinectl({"-v", "-ia", "-D", "sim"}, "end\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.err, " +interface changed to a\n")) << r.err;
    EXPECT_EQ(r.out, "");
    RunResult quiet = runTurbinectl({"-ia", "-D", "sim"}, "end\n");
    EXPECT_EQ(quiet.out, "");
    RunResult unknown = runTurbinectl({"-v", "-iq", "-D", "sim"}, "end\n");
    EXPECT_FALSE(contains(unknown.err, "interface changed")) << unknown.err;
}

TEST(Turbinectl, TheLogReportIsAppendedAndNotPrinted) {
    const char* log = "/var/tmp/zb.log";
    std::string before;
    {
        std::ifstream in(log, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        before = s.str();
    }
    RunResult r = runTurbinectl({"-D", "sim", "-lf"}, "end\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::ifstream in(log, std::ios::binary);
    if (!in) GTEST_SKIP() << log << " cannot be written on this machine";
    std::stringstream s;
    s << in.rdbuf();
    std::string after = s.str();
    // Never truncated: what was there stays in front, the report follows.
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_TRUE(contains(after.substr(before.size()), "+zb=0,0;0,0,0;0,0\n"))
        << after.substr(before.size());
}

TEST(Turbinectl, ANestedScriptRunsBeforeTheRestOfItsParentAndThePromptReturns) {
    std::string inner = writeTempFile("inner.txt", "set retry 5\n");
    std::string outer = writeTempFile(
        "outer.txt", "set retry 2\nfile " + inner + "\nset retry 3\nEnd\nset retry 9\n");
    RunResult r = runTurbinectl({"-D", "sim"}, "file " + outer + "\nset retry 4\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "+ retry to 2\n+ retry to 5\n+ retry to 3\n+ retry to 4\n");
}

// 16777317 is 0x1000065: cut to the 24 bits of an inverter address it would
// be turbine 101, which the simulated site has.
TEST(Turbinectl, ATurbineNumberBeyondTwentyFourBitsIsAUsageError) {
    RunResult r = runTurbinectl({"-t16777317", "-D", "sim", "inv", "mtime"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "turbinectl: -t16777317 refused: turbine numbers go from 0 to 16777215\n");
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// A file holding contents at a path of exactly `length` characters, under
// folders of 150 characters; `fill` makes each call's file name its own.
std::string fileAtPathOfLength(size_t length, char fill, const std::string& contents) {
    std::string path = folderOf(writeTempFile("anchor", ""));
    while (length - path.size() - 1 > 200) {
        path += "/" + std::string(150, 'd');
        mkdir(path.c_str(), 0755);
    }
    path += "/" + std::string(length - path.size() - 1, fill);
    std::ofstream(path) << contents;
    return path;
}

// Cut to what the command keeps, each path here names a real file, which the
// command would run, load or program.  The traffic report shows that nothing
// went out.
TEST(Turbinectl, OverLongPathsAreRefusedRatherThanCut) {
    const struct {
        std::vector<std::string> command;
        size_t kept;
        char fill;
        const char* contents;
    } cases[] = {
        {{"file"}, 255, 'f', "set retry 2\n"},
        {{"sp", "read"}, 1023, 'r', "O,1,5\n"},
        {{"sp", "config"}, 1023, 'c', "O,1,5\n"},
        {{"boot", "coff"}, 1023, 'b', "no image\n"},
    };
    for (const auto& c : cases) {
        const std::string path = fileAtPathOfLength(c.kept, c.fill, c.contents) + "/more";
        ASSERT_EQ(path.size(), c.kept + 5);
        std::vector<std::string> args = {"-D", "sim", "-l"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        args.push_back(path);
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 2) << c.command[0];
        EXPECT_EQ(r.out, "+zb=0,0;0,0,0;0,0\n") << c.command[0];
        EXPECT_EQ(r.err, "turbinectl: " + path + ": a path of " + std::to_string(path.size()) +
                             " characters, longer than the " + std::to_string(c.kept) +
                             " this command takes\n")
            << c.command[0];
    }
}

// Scripts and setpoint files are read to their end: what has none, or blocks
// the open, is refused, and so is a file beyond 1 MiB.  The traffic report
// shows that nothing went out.
TEST(Turbinectl, InputFilesThatCannotEndAreRefused) {
    const std::string fifo = folderOf(writeTempFile("anchor", "")) + "/commands.fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = folderOf(fifo);
    const size_t limit = 1 << 20;
    std::string filler(limit - 12, '#');
    for (size_t at = 99; at < filler.size(); at += 100) filler[at] = '\n';
    filler.back() = '\n';
    const std::string atLimit = writeTempFile("at-limit.txt", filler + "set retry 2\n");
    const std::string beyond = writeTempFile("beyond.txt", filler + "set retry 2\n#");

    const std::string device = " is a character device, not a regular file\n";
    const std::string isFifo = " is a FIFO, not a regular file\n";
    const std::string tooLarge = " holds 1048577 bytes, more than the 1048576 allowed\n";
    const std::string report = "+zb=0,0;0,0,0;0,0\n";
    const struct {
        std::vector<std::string> command;
        std::string out;
        std::string err;
    } cases[] = {
        {{"file", "/dev/zero"},
         "- stream not created for /dev/zero\n",
         "turbinectl: script /dev/zero" + device},
        {{"file", fifo},
         "- stream not created for " + fifo + "\n",
         "turbinectl: script " + fifo + isFifo},
        {{"file", folder},
         "- stream not created for " + folder + "\n",
         "turbinectl: script " + folder + " is a directory, not a regular file\n"},
        {{"file", beyond},
         "- stream not created for " + beyond + "\n",
         "turbinectl: script " + beyond + tooLarge},
        {{"file", atLimit}, "+ retry to 2\n", ""},
        {{"sp", "read", "/dev/zero"}, "", "turbinectl: setpoint file /dev/zero" + device},
        {{"sp", "read", fifo}, "", "turbinectl: setpoint file " + fifo + isFifo},
        {{"sp", "read", beyond}, "", "turbinectl: setpoint file " + beyond + tooLarge},
        {{"sp", "config", "/dev/zero"}, "", "turbinectl: setpoint file /dev/zero" + device},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-D", "sim", "-l"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const RunResult r = runTurbinectl(args, "", {}, 20000);
        const std::string label = c.command[0] + " " + c.command.back();
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 2) << label;
        EXPECT_EQ(r.out, c.out + report) << label;
        EXPECT_EQ(r.err, c.err) << label;
    }
}

}  // namespace

// A word no command takes runs nothing, is named on standard error, and the
// run ends with 2; comment lines and the system's own output stay as they were.
TEST(Turbinectl, AnUnknownCommandIsNamedAndTheRunEndsWithTwo) {
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {{"-D", "sim", "foo"}, "", "", "turbinectl: unknown command 'foo' (try 'help')\n", 2},
        {{"-D", "sim"},
         "STATUS\nset turb 5\n",
         "+ targetting turbine 5\n",
         "turbinectl: unknown command 'STATUS' (try 'help')\n",
         2},
        {{"-D", "sim"}, "# set turb 5\n; a note\n", "", "", 0},
    };
    for (const auto& c : cases) {
        const RunResult r = runTurbinectl(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
        EXPECT_EQ(r.status, c.status) << c.input;
    }
}
