// Program entry: the composition root, the one place that knows every
// subsystem.  Reads the options, connects the link, runs the command
// interpreter until no command source is left, and writes the traffic report.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/command_interpreter.h"
#include "cli/command_outcome.h"
#include "cli/command_source.h"
#include "cli/console_history.h"
#include "cli/line_editing_console.h"
#include "cli/program_help.h"
#include "cli/program_options.h"
#include "cli/record_publisher.h"
#include "cli/record_writer.h"
#include "cli/traffic_log.h"
#include "core/firmware_constants.h"
#include "core/interrupt.h"
#include "core/settings.h"
#include "fleet/mqtt_record_publisher.h"
#include "link/api_frame_dispatcher.h"
#include "link/connection.h"
#include "link/radio_address.h"
#include "link/site_nodes.h"
#include "link/tx_frame.h"
#include "output/json_record_writer.h"
#include "protocol/packet_interfaces.h"
#include "protocol/request_catalogue.h"
#include "protocol/turbine_modules.h"
#include "setpoints/setpoint_table_names.h"

namespace {

// -z: an address, or the name of a node as zls prints it, which is looked
// up by node discovery once the link is open.  The last -z counts.
std::string radioTargetName;

bool takeRadioTarget(const char* text) {
    if (isNodeNameText(text)) {
        radioTargetName = text;
        noteRadioTargetGiven();
        return true;
    }
    RadioAddress address;
    if (!parseRadioAddress(text, address)) return false;
    radioTargetName.clear();
    noteRadioTargetGiven();
    targetFrame().destination = address;
    // Progress, not a result: standard output stays the commands' own.
    if (verbosity) std::fprintf(stderr, " - targetting %04x\n", address.networkValue);
    return true;
}

// The exit report: seven figures of the radio traffic, on standard output or
// (-lf) appended to the traffic log.  An unusable log loses the report silently.
// With a record writer the report on standard output is the "traffic" record;
// the log keeps its +zb= lines whatever the output, since other runs share it.
void writeTrafficReport(int mode, RecordWriter* writer) {
    const ApiFrameDispatcher& d = apiFrameDispatcher();
    if (writer && !(mode & ProgramOptions::kReportToLog)) {
        Record traffic;
        traffic.command = "traffic";
        traffic.turbine = targetTurbine;
        traffic.fields = {
            {"tx_statuses", int64_t{d.txStatusCount}},
            {"packets_received", int64_t{packetDecoder().packetsReceived()}},
            {"retries", int64_t{d.retryTotal}},
            {"delivery_failures", int64_t{d.deliveryFailures}},
            {"last_delivery_status", int64_t{d.lastDeliveryStatus}},
            {"discoveries", int64_t{d.discoveryCount}},
            {"last_discovery_status", int64_t{d.lastDiscoveryStatus}},
        };
        writer->writeRecord(traffic);
        return;
    }
    char line[160];
    std::snprintf(
        line, sizeof line, "+zb=%d,%d;%d,%d,%d;%d,%d\n", static_cast<int>(d.txStatusCount),
        static_cast<int>(packetDecoder().packetsReceived()), static_cast<int>(d.retryTotal),
        static_cast<int>(d.deliveryFailures), static_cast<int>(d.lastDeliveryStatus),
        static_cast<int>(d.discoveryCount), static_cast<int>(d.lastDiscoveryStatus));
    if (mode & ProgramOptions::kReportToLog) {
        appendToLog(kTrafficLogPath, line);
    } else {
        std::fputs(line, stdout);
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

}  // namespace

int main(int argc, char** argv) {
    // The firmware constants come first: a malformed one must stop the program
    // before any request could carry a wrong value.
    char message[256];
    if (!loadFirmwareConstants(message, sizeof message)) {
        std::fprintf(stderr, "turbinectl: %s\n", message);
        return 1;
    }

    CommandInterpreter& interpreter = CommandInterpreter::instance();

    ProgramOptions options = readProgramOptions(argc, argv, takeRadioTarget);
    if (options.outcome == ProgramOptions::Outcome::Refused) {
        std::fprintf(stderr, "turbinectl: %s; try 'turbinectl -h'\n", options.refusal.c_str());
        return 1;
    }
    if (options.outcome == ProgramOptions::Outcome::Usage) {
        printUsage();
        return 1;
    }
    if (options.outcome == ProgramOptions::Outcome::Help) {
        printProgramHelp();
        return outputChecked(CommandOutcome::Done) == CommandOutcome::Done ? 0 : 2;
    }
    if (options.outcome == ProgramOptions::Outcome::Version) {
        printVersion();
        return outputChecked(CommandOutcome::Done) == CommandOutcome::Done ? 0 : 2;
    }

    traceBits = verbosity;
    // --json: set once here, before the first command, and read by the
    // handlers (cli/record_writer.h says why it is not a parameter).
    JsonRecordWriter jsonWriter(stdout);
    if (options.json) chooseRecordWriter(&jsonWriter);
    // watch --mqtt: the one kind of publisher, read by the watch command.
    chooseRecordPublisherMaker(makeMqttRecordPublisher);
    installInterruptHandlers();
    if (options.timeoutMs) timeout = static_cast<uint32_t>(options.timeoutMs);

    // A command line whose command never touches the radio (plot, help) runs
    // without a link: no device is opened, -k and -i are not sent and there
    // is no traffic report.
    const bool linked = runNeedsLink(options, interpreter);
    if (linked) {
        int baud = options.baudHundreds * 100;
        bool connected =
            options.device ? connectDevice(options.device, baud) : connect(options.adapter, baud);
        if (!connected) {
            std::fflush(stdout);
            std::fputs("unable to establish comm.\n", stderr);
            return 1;
        }

        if (!radioTargetName.empty()) {
            const NamedNode node = findNodeNamed(radioTargetName);
            if (!node.found) {
                std::fflush(stdout);
                std::fprintf(stderr, "turbinectl: -z %s: %s\n", radioTargetName.c_str(),
                             node.reason.c_str());
                dropLink();
                return 1;
            }
            targetFrame().destination = node.radio;
            if (verbosity) std::fprintf(stderr, " - targetting %04x\n", node.radio.networkValue);
        }
        // The turbine number chooses its radio module from here on (-z wins).
        enableTurbineModuleChoice();
        observeTargetTurbine(chooseTurbineModule);
        chooseTurbineModule();
        if (options.interfaceLetter && selectInterface(options.interfaceLetter) && verbosity) {
            std::fprintf(stderr, " +interface changed to %c\n", options.interfaceLetter);
        }
        // -k counts as the run's first command: a level that is not granted
        // fails the run's status, and the commands still run.
        if (options.securityLevel) {
            const ExchangeResult granted =
                setSecurityLevel(static_cast<uint32_t>(options.securityLevel));
            if (!granted) interpreter.noteOutcome(exchangeFailed(granted));
        }
    }

    if (options.commandCount > 0) {
        interpreter.addSource(new ArgumentSource(options.commandCount, options.commandLine));
    } else {
        interpreter.addSource(makeConsole());
    }
    while (interpreter.step()) {
    }

    if (interrupted()) {
        std::fflush(stdout);
        if (interpreter.lastWord.empty()) {
            std::fprintf(stderr, "turbinectl: interrupted by %s\n", interruptSignalName());
        } else {
            std::fprintf(stderr, "turbinectl: interrupted by %s during '%s'\n",
                         interruptSignalName(), interpreter.lastWord.c_str());
        }
    }
    if (linked) {
        if (options.reportMode) writeTrafficReport(options.reportMode, chosenRecordWriter());
        // Closing the link before the exit status is known puts the serial
        // line's own settings back on every way out of a run.
        dropLink();
    }
    // The traffic report and the console's last prompt are output too.
    interpreter.noteOutcome(outputChecked(CommandOutcome::Done));
    if (interrupted()) return interruptExitStatus();
    // 2: the run went on, but at least one command failed, was not understood
    // or could not write its result.
    return interpreter.worstOutcome == CommandOutcome::Done ? 0 : 2;
}
