// Program entry: the composition root, the one place that knows every
// subsystem.  Reads the options, connects the link, runs the command
// interpreter until no command source is left, and writes the traffic report.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/command_interpreter.h"
#include "cli/command_outcome.h"
#include "cli/command_output.h"
#include "cli/command_source.h"
#include "cli/console_history.h"
#include "cli/line_editing_console.h"
#include "cli/program_help.h"
#include "cli/program_options.h"
#include "cli/program_version.h"
#include "cli/record_publisher.h"
#include "cli/record_writer.h"
#include "cli/traffic_log.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "fleet/mqtt_record_publisher.h"
#include "link/api_frame_dispatcher.h"
#include "link/connection.h"
#include "link/radio_address.h"
#include "output/json_record_writer.h"
#include "protocol/packet_interfaces.h"
#include "protocol/request_catalogue.h"
#include "protocol/session.h"
#include "setpoints/setpoint_table_names.h"
#include "site/site_nodes.h"
#include "site/turbine_modules.h"

namespace {

// -z: an address, or the name of a node as zls prints it, which is looked
// up by node discovery once the link is open.  The last -z counts.
struct RadioTargetOption {
    bool given = false;
    std::string name;  // empty: the address is the target
    RadioAddress address;
};

bool takeRadioTarget(RadioTargetOption& option, const char* text, uint32_t verbosity) {
    if (isNodeNameText(text)) {
        option = RadioTargetOption{true, text, RadioAddress{}};
        return true;
    }
    RadioAddress address;
    if (!parseRadioAddress(text, address)) return false;
    option = RadioTargetOption{true, "", address};
    // Progress, not a result: standard output stays the commands' own.
    if (verbosity) std::fprintf(stderr, " - targetting %04x\n", address.networkValue);
    return true;
}

// The exit report: seven figures of the radio traffic, on standard output
// (the "traffic" record with a record writer) or (-lf) appended to the
// traffic log.  The log keeps its +zb= lines whatever the output, since other
// runs share it; an unusable log loses the report silently.
void writeTrafficReport(const Session& session, uint32_t turbine, int mode) {
    const ApiFrameDispatcher& d = session.link.dispatcher;
    const TrafficFigures figures{d.txStatusCount,      session.decoder.packetsReceived(),
                                 d.retryTotal,         d.deliveryFailures,
                                 d.lastDeliveryStatus, d.discoveryCount,
                                 d.lastDiscoveryStatus};
    if (mode & ProgramOptions::kReportToLog) {
        appendToLog(kTrafficLogPath, trafficReportLine(figures).c_str());
    } else {
        writeResult(session.writer, trafficRecord(figures, turbine), trafficReportLine(figures));
    }
}

// The console and scripts may reach any command, so only a run of one
// command line from the program arguments can go without the link, and only
// when the handler of its command word says it needs none.
bool runNeedsLink(const ProgramOptions& options, CommandInterpreter& interpreter) {
    if (options.commandCount <= 0 || !options.commandLine || !options.commandLine[0]) return true;
    const CommandHandler* handler = interpreter.findHandler(options.commandLine[0]);
    return !handler || handler->needsLink();
}

// The console: with line editing, history and completion when a person types
// at a terminal and reads the answers there; otherwise standard input read
// plainly, so piped input and redirected output stay as they always were.
CommandSource* makeConsole() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return new ConsoleSource();
    ConsoleVocabulary vocabulary;
    for (int n = 0; n < kSetpointTableCount; ++n) {
        vocabulary.tableNames.emplace_back(setpointTableName(n));
    }
    const std::string history =
        consoleHistoryPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    std::string reason;
    if (CommandSource* editing = LineEditingConsole::open(vocabulary, history, reason)) {
        return editing;
    }
    std::fprintf(stderr, "turbinectl: no line editing at the console: %s\n", reason.c_str());
    return new ConsoleSource();
}

// What a recording's section header says of the run: the program and its
// version, then the device, the speed and the command line as given.
SectionInfo recordingSection(const std::string& device, int baud, int argc, char** argv) {
    SectionInfo section;
    section.application = std::string("turbinectl ") + programVersion();
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i) line += ' ';
        line += argv[i];
    }
    section.comments = {"device: " + device, "baud: " + std::to_string(baud),
                        "command line: " + line};
    section.interfaceName = device;
    return section;
}

// An adapter that went away ends the run: its reason is said once, after
// the command that met it (unless a reopen said it already), and no further
// command is read, since each would fail at once on it.  True when it went.
bool adapterLost(RadioLink& link) {
    if (!link.adapterGone()) return false;
    if (!link.adapterLossReported) {
        std::fflush(stdout);
        std::fprintf(stderr, "turbinectl: %s\n", link.adapterGoneReason().c_str());
        link.adapterLossReported = true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The firmware constants come first: a malformed one must stop the program
    // before any request could carry a wrong value.
    char message[256];
    FirmwareConstants constants = defaultFirmwareConstants();
    if (!loadFirmwareConstants(constants, message, sizeof message)) {
        std::fprintf(stderr, "turbinectl: %s\n", message);
        return 1;
    }

    RadioTargetOption radioTarget;
    ProgramOptions options =
        readProgramOptions(argc, argv, [&radioTarget](const char* text, uint32_t verbosity) {
            return takeRadioTarget(radioTarget, text, verbosity);
        });
    if (options.outcome == ProgramOptions::Outcome::Refused) {
        std::fprintf(stderr, "turbinectl: %s; try 'turbinectl -h'\n", options.refusal.c_str());
        return 1;
    }
    if (options.outcome == ProgramOptions::Outcome::Usage) {
        printUsage();
        return 1;
    }
    if (options.outcome == ProgramOptions::Outcome::Help) {
        // The text is longer than the stream's buffer: a write refused on
        // the way leaves its reason in errno, not for the final flush.
        errno = 0;
        printProgramHelp();
        const int refused = errno;
        if (std::ferror(stdout))
            return standardOutputLost(refused, nullptr) == CommandOutcome::Done ? 0 : 2;
        return outputChecked(CommandOutcome::Done) == CommandOutcome::Done ? 0 : 2;
    }
    if (options.outcome == ProgramOptions::Outcome::Version) {
        printVersion();
        return outputChecked(CommandOutcome::Done) == CommandOutcome::Done ? 0 : 2;
    }

    // The run: its session, and the target its commands start from.
    Session session;
    session.constants = constants;
    session.link.verbosity = options.verbosity;
    session.link.traceBits = options.verbosity;
    if (options.drainMs >= 0) session.link.drainMs = options.drainMs;
    static_assert(TransmitWindow::kLargestWindow == 16, "--window's limit in program_options.cpp");
    if (options.frameWindow > 0)
        session.link.window.runWindow = static_cast<uint32_t>(options.frameWindow);
    session.fullDiscovery = options.fullDiscovery;
    session.knownSiteSeconds = options.knownSiteSeconds;
    JsonRecordWriter jsonWriter(stdout);
    if (options.json) session.writer = &jsonWriter;
    session.publisherMaker = makeMqttRecordPublisher;
    CommandInterpreter interpreter(session.writer);
    session.interpreter = &interpreter;
    CommandContext context{session, Target{}};
    Target& target = context.target;
    target.turbine = static_cast<uint32_t>(options.turbine);
    if (options.timeoutMs) target.policy.timeoutMs = static_cast<uint32_t>(options.timeoutMs);
    if (options.attempts) target.policy.attempts = static_cast<uint32_t>(options.attempts);
    if (radioTarget.given) {
        target.radio = radioTarget.address;
        session.radioTargetGiven = true;
    }
    installInterruptHandlers();

    // A command line whose command never touches the radio (plot, help) runs
    // without a link: no device is opened, -k and -i are not sent and there
    // is no traffic report.
    const bool linked = runNeedsLink(options, interpreter);
    if (linked) {
        int baud = options.baudHundreds * 100;
        bool connected = options.device ? connectDevice(session.link, options.device, baud)
                                        : connect(session.link, options.adapter, baud);
        if (!connected) {
            std::fflush(stdout);
            std::fputs("unable to establish comm.\n", stderr);
            return 1;
        }
        // The recording starts with the port: connecting sends nothing.
        if (options.recordPath) {
            const PcapngWriteResult opened = session.recorder.open(
                options.recordPath, recordingSection(session.link.device, baud, argc, argv));
            if (!opened.ok) {
                std::fprintf(stderr, "turbinectl: --record: %s\n", opened.reason.c_str());
                session.link.drop();
                return 1;
            }
        }

        if (!radioTarget.name.empty()) {
            const NamedNode node = findNodeNamed(session.link, radioTarget.name);
            if (!node.found) {
                std::fflush(stdout);
                std::fprintf(stderr, "turbinectl: -z %s: %s\n", radioTarget.name.c_str(),
                             session.link.adapterGone() ? session.link.adapterGoneReason().c_str()
                                                        : node.reason.c_str());
                session.link.drop();
                return 1;
            }
            target.radio = node.radio;
            if (session.verbosity())
                std::fprintf(stderr, " - targetting %04x\n", node.radio.networkValue);
        }
        // The turbine number chooses its radio module from here on (-z wins).
        session.choosesTurbineModules = true;
        target = targetForTurbine(session, target, target.turbine);
        if (options.interfaceLetter && session.selectInterface(options.interfaceLetter)) {
            target.interface = options.interfaceLetter;
            if (session.verbosity())
                std::fprintf(stderr, " +interface changed to %c\n", options.interfaceLetter);
        }
        // -k counts as the run's first command: a level that is not granted
        // fails the run's status, and the commands still run.
        if (options.securityLevel) {
            const ExchangeResult granted =
                setSecurityLevel(session, target, static_cast<uint32_t>(options.securityLevel));
            if (!granted) interpreter.noteOutcome(exchangeFailed(granted));
        }
    }

    if (options.commandCount > 0) {
        interpreter.addSource(new ArgumentSource(options.commandCount, options.commandLine));
    } else {
        interpreter.addSource(makeConsole());
    }
    bool lost = linked && adapterLost(session.link);
    while (!lost && interpreter.step(context)) lost = adapterLost(session.link);
    // A service stopped on purpose has said how it ended, also while it was
    // waiting for its adapter.
    const bool stoppedOnPurpose = interrupted() && session.signalStopsCleanly;
    if (lost && !stoppedOnPurpose) interpreter.noteOutcome(CommandOutcome::Failed);
    if (interrupted() && !stoppedOnPurpose) {
        std::fflush(stdout);
        if (interpreter.lastWord.empty()) {
            std::fprintf(stderr, "turbinectl: interrupted by %s\n", interruptSignalName());
        } else {
            std::fprintf(stderr, "turbinectl: interrupted by %s during '%s'\n",
                         interruptSignalName(), interpreter.lastWord.c_str());
        }
    }
    if (linked) {
        if (options.reportMode) writeTrafficReport(session, target.turbine, options.reportMode);
        // Closing the link before the exit status is known puts the serial
        // line's own settings back on every way out of a run.
        session.link.drop();
        if (options.recordPath && session.recorder.recording()) {
            const PcapngWriteResult closed = session.recorder.close();
            if (!closed.ok && !session.recorder.failed()) {
                std::fprintf(stderr, "turbinectl: --record: %s\n", closed.reason.c_str());
                interpreter.noteOutcome(CommandOutcome::Failed);
            }
        }
        if (session.recorder.failed()) interpreter.noteOutcome(CommandOutcome::Failed);
    }
    // The traffic report and the console's last prompt are output too.
    interpreter.noteOutcome(outputChecked(CommandOutcome::Done, session.writer));
    if (interrupted() && !stoppedOnPurpose) return interruptExitStatus();
    // 2: the run went on, but at least one command failed, was not understood
    // or could not write its result.
    return interpreter.worstOutcome == CommandOutcome::Done ? 0 : 2;
}
