// Every kind of failure a person can act on, end to end against the simulated
// site (in process on virtual time; turbinectl-sim's pseudo-terminal where the
// serial line itself fails): standard output keeps the program's own lines, standard
// error gets one reason line naming what failed, and the exit status says
// whether the run could start (1) or a command failed (2).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

constexpr const char* kRadio = "radio 00000000-00000000";

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

TEST(FailureReasons, EachKindEndsWithItsReasonAndStatus) {
    const std::string file = writeTempFile("partial.csv", "G,3,1,2,3\nO,1,5\n");
    const std::string noAnswer =
        std::string("turbinectl: no answer from the inverter at ") + kRadio;
    const struct {
        const char* kind;
        std::vector<std::string> sim;
        std::vector<std::string> args;  // after -D <device>; {dev} and {file} are filled in
        std::string input;
        std::string out;
        int status;
        std::string err;          // {dev} and {file} are filled in
        bool serialLine = false;  // needs a serial device: turbinectl-sim's pseudo-terminal
    } cases[] = {
        {"unknown word",
         {},
         {"foo"},
         "",
         "",
         2,
         "turbinectl: unknown command 'foo' (try 'help')\n"},
        {"unknown sub-word",
         {},
         {"inv", "bogus"},
         "",
         "",
         2,
         "turbinectl: unknown command 'inv bogus' (try 'help inv')\n"},
        {"missing argument",
         {},
         {"inv", "sdt"},
         "",
         "",
         2,
         "turbinectl: inv sdt needs the time in seconds\n"},
        {"no answer",
         {"silent=1"},
         {"-d300", "stat"},
         "",
         "",
         2,
         noAnswer + " to request 0x0500 after 4 attempts\n"},
        {"not delivered",
         {"txfail=1"},
         {"-d300", "stat"},
         "",
         "",
         2,
         std::string("turbinectl: the radio could not deliver request 0x0500 to the inverter at ") +
             kRadio + " in 4 attempts: network ACK failure (status 0x21)\n"},
        {"setpoint writes partly failed",
         {"spwrite-fail=2"},
         {"-r1", "-d300", "sp", "read", "{file}"},
         "",
         "G: .\nO: .\n",
         2,
         "turbinectl: setpoint file {file} not loaded: 1 of 2 table lines were not written "
         "completely; the first stopped at table G element 1: no answer from the inverter at " +
             std::string(kRadio) + " to request 0x5812 after 1 attempt\n"},
        {"other interface selected",
         {},
         {"-r1", "-z", "0013a20040a0e001-2001", "anem", "count"},
         "",
         "",
         2,
         "turbinectl: no answer from radio 0013a200-40a0e001 to the message after 1 attempt; "
         "interface s is selected, this exchange needs interface a (intf a)\n"},
        {"inverter in its bootloader",
         {},
         {"-r1", "-d300"},
         "boot enter\ninv time\nboot exit\n",
         "+ entered\n+ exit\n",
         2,
         "-FAIL: unable to read time\n" + noAnswer +
             " to request 0x0300 after 1 attempt; the inverter was put into its bootloader in this "
             "run and answers only bootloader requests there (leave it with 'boot exit')\n"},
        {"security level not granted",
         {"silent=1"},
         {"-r1", "-d300", "-k3", "set", "help"},
         "",
         "& set <val>\n  seq <n>, retry <n>, verbose [lvl|all], turb <n>, conn <port> <bd>\n"
         "  read, clr\n",
         2,
         noAnswer + " to request 0x7002 after 1 attempt\n"},
        {"baud rate",
         {},
         {"-b123", "stat"},
         "",
         "baud rate err",
         1,
         "turbinectl: 12300 baud cannot be set on {dev}; it takes 50, 75, 110, 134, 150, 200, "
         "300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, "
         "500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, "
         "4000000 (-bN gives hundreds: -b1152 is 115200)\nunable to establish comm.\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The site in process on virtual time, unless the case is about the
        // serial line itself.
        std::unique_ptr<SimServer> server;
        std::unique_ptr<StatefulSimSite> inProcess;
        std::string device;
        if (c.serialLine) {
            server = std::make_unique<SimServer>(c.sim);
            ASSERT_TRUE(server->ok());
            device = server->devicePath();
        } else {
            inProcess = std::make_unique<StatefulSimSite>(c.sim);
            ASSERT_TRUE(inProcess->ok());
            device = inProcess->devicePath();
        }
        std::vector<std::string> args = {"-D", device};
        for (const std::string& a : c.args) args.push_back(replaced(a, "{file}", file));
        const RunResult r = runTurbinectl(args, c.input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, replaced(replaced(c.err, "{file}", file), "{dev}", device));
    }
}

int reasonLines(const std::string& err) {
    int n = 0;
    for (size_t at = 0; at < err.size();) {
        if (err.compare(at, 12, "turbinectl: ") == 0) ++n;
        const size_t end = err.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

// One command of each family that talks to a device, with what it needs.
struct FamilyRun {
    const char* family;
    std::vector<std::string> args;
    std::string input;
    int commands = 1;
};

const std::vector<FamilyRun>& familyRuns() {
    static const std::vector<FamilyRun> runs = {
        {"stat", {"stat"}, ""},
        {"inv", {"inv", "time"}, ""},
        {"inv records", {"inv", "ver"}, ""},
        {"sp", {"sp", "print", "all"}, ""},
        {"boot", {"boot", "stat"}, ""},
        {"buffer", {}, "boot enter\nbuffer crc\nboot exit\n", 3},
        {"zb", {"zbat", "NI"}, ""},
        {"zls", {"zls"}, ""},
        {"anem", {"-ia", "-z", "0013a20040a0e001-2001", "anem", "count", "m"}, ""},
    };
    return runs;
}

// Retries hide a little radio loss: every family succeeds.
TEST(FailureReasons, RetriesHideALittleLossInEveryFamily) {
    for (const char* seed : {"seed=1", "seed=2"}) {
        StatefulSimSite sim({"loss=0.05", seed});
        ASSERT_TRUE(sim.ok());
        for (const FamilyRun& f : familyRuns()) {
            std::vector<std::string> args = {"-D", sim.devicePath()};
            args.insert(args.end(), f.args.begin(), f.args.end());
            const RunResult r = runTurbinectl(args, f.input);
            EXPECT_EQ(r.status, 0) << f.family << " " << seed << "\n" << r.err;
            EXPECT_EQ(r.err, "") << f.family << " " << seed;
        }
    }
}

// A silent inverter fails every family that asks it, with one reason line
// per failed command; the radio modules and the anemometer are other devices
// and answer.
TEST(FailureReasons, ASilentInverterFailsEveryFamilyThatAsksIt) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    for (const FamilyRun& f : familyRuns()) {
        std::vector<std::string> args = {"-D", sim.devicePath(), "-r1", "-d300"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        const RunResult r = runTurbinectl(args, f.input);
        const std::string family = f.family;
        const bool inverter = family != "zb" && family != "zls" && family != "anem";
        EXPECT_EQ(r.status, inverter ? 2 : 0) << family << "\n" << r.err;
        EXPECT_EQ(reasonLines(r.err), inverter ? f.commands : 0) << family << "\n" << r.err;
    }
}

// A line another program holds is named; the run cannot start.
TEST(FailureReasons, APortInUseIsNamed) {
    SimServer sim;
    ASSERT_TRUE(sim.ok());
    const int fd = open(sim.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const RunResult r = runTurbinectl({"-D", sim.devicePath(), "stat"});
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "unable to open communication device");
    EXPECT_EQ(r.err, "turbinectl: " + sim.devicePath() +
                         " is in use by another program\nunable to establish comm.\n");
}

}  // namespace
