// turbinectl-sim: serves the simulated site on a pseudo-terminal.  The first
// line on standard output is the device path for "turbinectl -D <path>".
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/program_version.h"
#include "core/firmware_constants.h"
#include "sim/sim_options.h"
#include "sim/sim_pty_server.h"

namespace {

// The handlers do nothing but set these flags, since little else may be done inside a signal
// handler. The work happens later, when the server calls the lambdas passed to serve().
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t announceRequested = 0;
volatile std::sig_atomic_t faultsOffRequested = 0;

void onStop(int) {
    stopRequested = 1;
}
void onAnnounce(int) {
    announceRequested = 1;
}
void onFaultsOff(int) {
    faultsOffRequested = 1;
}

// True once per signal: the flag is cleared by the one who acts on it.
bool takeRequest(volatile std::sig_atomic_t& flag) {
    if (!flag) return false;
    // Cleared before the caller acts, so a signal arriving during that work sets the flag again
    // and is not lost. Several signals before one check count as one.
    flag = 0;
    return true;
}

const char kUsage[] =
    "usage: turbinectl-sim [key=value,key=value ...]\n"
    "Serves a simulated wind-turbine site on a pseudo-terminal; prints the device\n"
    "path on the first line, then runs until SIGTERM or SIGINT.  SIGUSR1 makes\n"
    "every node announce itself (node-identification frames).  SIGUSR2 turns the\n"
    "fault options (loss, corrupt, duplicate, late, txfail) off for good, so that a\n"
    "later turbinectl run reads back what the faulty runs left on the site.\n"
    "Options (also after \"turbinectl -D sim:\"):\n"
    "  seed=N          random seed of faults and readings (default 1)\n"
    "  loss=P          probability that a radio frame is lost, either direction\n"
    "  loss-up=P       ... towards the nodes only;  loss-down=P  ... from the nodes only\n"
    "  corrupt=P       probability that a frame on the serial line gets a wrong byte\n"
    "  duplicate=P     probability that a reply is delivered twice\n"
    "  late=P          probability that a reply is held back late-ms before it leaves\n"
    "  late-ms=MS      hold-back of a late reply (default 2500)\n"
    "  txfail=P        probability that a transmit request fails with status 0x21\n"
    "  txfail-at=N     the Nth transmit request to a node fails with status 0x21\n"
    "  status-reorder=P  probability that a transmit status is held back 20 ms, so\n"
    "                  the statuses of later frames pass it\n"
    "  status-dup=P    probability that a transmit status comes a second time\n"
    "  radio-buffers=N transmit requests the local module holds, 1 to 64 (default\n"
    "                  4); one more is refused with status 0x32\n"
    "  hop=MS          radio delay per hop in milliseconds (default 2)\n"
    "  baud=N          pace the serial line at N baud (default 0: unpaced)\n"
    "  turbines=N      number of turbines, 0 to 20 (default 1)\n"
    "  anemometer=0|1  whether the anemometer is on the network (default 1)\n"
    "  silent=1        the inverters answer nothing\n"
    "  silent-turbines=M  the inverter of turbine k answers nothing when bit k of M is set\n"
    "  control=FILE    its line silent-turbines=M is read again whenever FILE changes\n"
    "  seq-echo=0      replies carry sequence number 0, not the request's\n"
    "  clock-offset=S  inverter clock = host time + S seconds (default 0)\n"
    "  keylocked=1     turbine 1 waits for its site key to be reset\n"
    "  bufcrc-fail=N   the next N flash-buffer CRC answers are wrong\n"
    "  spwrite-fail=K  the K-th setpoint element write is not answered\n"
    "  silent-events=M the request for event n is not answered when bit n of M is set\n"
    "  virtual-time=1  (turbinectl -D sim: only) the run takes the site's virtual time:\n"
    "                  waits and pauses end at once at the moment they would end\n"
    "  state=FILE      (turbinectl -D sim: only) the site keeps its state in FILE\n"
    "                  between runs: tables, controls, bootloader and flash, time\n"
    "  replay=FILE     answer from a recording (turbinectl --record FILE) instead of\n"
    "                  the simulated network; the first frame that differs ends it\n"
    "  replay-speed=N  the recorded delays divided by N (default 1; 0: no delays)\n"
    "Firmware constants come from the same TURBINECTL_* variables as turbinectl's.\n"
    "--version prints the version of the build.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("turbinectl-sim %s\n", programVersion());
            return 0;
        }
        if (!text.empty()) text += ',';
        text += argv[i];
    }
    SimOptions options;
    std::string error;
    if (!options.parse(text, error)) {
        std::fprintf(stderr, "turbinectl-sim: %s\n", error.c_str());
        return 2;
    }
    // Over a pseudo-terminal the tool runs on the wall clock; a site on
    // virtual time would answer when its own time says, not the tool's.
    for (const char* inProcessOnly : {"virtual-time", "state"}) {
        if (options.has(inProcessOnly)) {
            std::fprintf(stderr, "turbinectl-sim: option %s works only in process (-D sim:...)\n",
                         inProcessOnly);
            return 2;
        }
    }
    char message[160];
    if (!loadFirmwareConstants(options.constants, message, sizeof message)) {
        std::fprintf(stderr, "turbinectl-sim: %s\n", message);
        return 2;
    }

    SimPtyServer server(options);
    if (!server.open(error)) {
        std::fprintf(stderr, "turbinectl-sim: %s\n", error.c_str());
        return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    struct sigaction announce {};
    announce.sa_handler = onAnnounce;
    sigaction(SIGUSR1, &announce, nullptr);
    struct sigaction faultsOff {};
    faultsOff.sa_handler = onFaultsOff;
    sigaction(SIGUSR2, &faultsOff, nullptr);

    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);

    server.serve([] { return stopRequested == 0; }, [] { return takeRequest(announceRequested); },
                 [] { return takeRequest(faultsOffRequested); });
    return 0;
}
