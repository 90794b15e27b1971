#include "site/settings_command.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include "cli/command_handler.h"
#include "cli/command_interpreter.h"
#include "cli/command_output.h"
#include "cli/command_source.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/interrupt.h"
#include "core/text_format.h"
#include "link/connection.h"
#include "link/pause_length.h"
#include "protocol/session.h"
#include "site/turbine_modules.h"

namespace {

// Scripts may run scripts, but a script that runs itself must not exhaust
// memory and file handles: at most this many sources are stacked.
constexpr int kDeepestNesting = 16;
constexpr int kDefaultConnectBaud = 19200;

CommandOutcome done() {
    return CommandOutcome::Done;
}

// A setting taken: its record {setting, value} and its line (empty for a
// setting taken silently).
CommandOutcome settingTaken(const CommandContext& context, const char* setting, int64_t value,
                            const std::string& line) {
    writeResult(
        context.session.writer,
        {"set", context.target.turbine, {{"setting", std::string(setting)}, {"value", value}}},
        line);
    return done();
}

CommandOutcome setRetries(CommandContext& context, CommandArgs& args) {
    int32_t n;
    if (!args.getInt(n)) return commandNotUnderstood("set retry needs a number of attempts");
    // No attempt would send nothing at all, and a negative count would read
    // as some four thousand million attempts.
    if (n < 1) {
        return commandNotUnderstood("retry count " + std::to_string(n) +
                                    " refused: every request needs at least 1 attempt; it stays " +
                                    std::to_string(context.target.policy.attempts));
    }
    context.target.policy.attempts = static_cast<uint32_t>(n);
    return settingTaken(context, "retry", n, formatText("+ retry to %d\n", n));
}

// A time-out of 0 ms (or a negative one, which would read as some 49 days)
// would end every wait before an answer could come, so it is refused.
CommandOutcome setTimeout(CommandContext& context, CommandArgs& args) {
    int32_t n;
    if (!args.getInt(n)) return commandNotUnderstood("set timeout needs milliseconds");
    if (n <= 0) {
        std::fprintf(stderr,
                     "turbinectl: time-out %d refused: it must be at least 1 ms; it stays %u\n", n,
                     context.target.policy.timeoutMs);
        return CommandOutcome::NotUnderstood;
    }
    context.target.policy.timeoutMs = static_cast<uint32_t>(n);
    return settingTaken(context, "timeout_ms", n, formatText("+ timeout to %d\n", n));
}

// The drain before every frame, 0 to 1000 ms (link.h).
CommandOutcome setDrain(CommandContext& context, CommandArgs& args) {
    int32_t n;
    if (!args.getInt(n)) return commandNotUnderstood("set drain needs milliseconds");
    if (n < 0 || n > kLongestDrainMs) {
        std::fprintf(stderr, "turbinectl: drain %d refused: it goes from 0 to %d ms; it stays %d\n",
                     n, kLongestDrainMs, context.session.link.drainMs);
        return CommandOutcome::NotUnderstood;
    }
    context.session.link.drainMs = n;
    return settingTaken(context, "drain_ms", n, formatText("+ drain to %d\n", n));
}

CommandOutcome setTurbine(CommandContext& context, CommandArgs& args) {
    int32_t n;
    if (!args.getInt(n)) return commandNotUnderstood("set turb needs a turbine number");
    if (!setTargetTurbine(context, n)) return CommandOutcome::NotUnderstood;
    return settingTaken(context, "turbine", n, formatText("+ targetting turbine %d\n", n));
}

// The text form confirms a level and no word with its own line; `all` and
// `off` pass silently.  Under --json every form writes the bits now in force.
CommandOutcome setVerbose(CommandContext& context, CommandArgs& args) {
    RadioLink& link = context.session.link;
    uint32_t& verbosity = link.verbosity;
    char level[64];
    if (!args.getWord(level, sizeof level, false)) {
        verbosity |= 1;
        link.traceBits = verbosity;
        return settingTaken(context, "verbose", verbosity,
                            formatText("+ verbose %08x\n", verbosity));
    }
    char first = level[0];
    bool confirmed = false;
    if (first == 'a' || first == 'A') {
        verbosity = 0x7FF;
        link.traceBits = 0x7FF;
    } else if (first == 'o' || first == 'O') {
        verbosity = 0;
        link.traceBits = 0;
    } else if (first >= '0' && first <= '9') {
        // Levels count from 1 (bit 0x01); level 0 wraps round to bit 31.
        long n = std::strtol(level, nullptr, 10);
        verbosity |= 1u << ((n - 1) & 31);
        link.traceBits = verbosity;
        confirmed = true;
    }
    return settingTaken(context, "verbose", verbosity,
                        confirmed ? formatText("+ verbose to %08x\n", verbosity) : "");
}

CommandOutcome setConnection(CommandContext& context, CommandArgs& args) {
    int32_t port;
    if (!args.getInt(port)) {
        std::printf("- no port specified.\n");
        return CommandOutcome::NotUnderstood;
    }
    int32_t baud = kDefaultConnectBaud;
    args.getInt(baud);
    if (connect(context.session.link, port, baud)) {
        return settingTaken(context, "adapter", port, formatText("+ connected to comm %d\n", port));
    }
    const std::string reason = "cannot connect to adapter " + std::to_string(port) + " at " +
                               std::to_string(baud) + " baud";
    writeFailure(context.session.writer, {"set", context.target.turbine, reason});
    writeText(context.session.writer, "- failed connect.\n");
    return commandFailed(reason);
}

CommandOutcome printSetHelp(CommandContext&, CommandArgs&) {
    std::printf(
        "& set <val>\n  seq <n>, retry <n>, verbose [lvl|all], turb <n>, conn <port> <bd>\n"
        "  read, clr\n");
    return done();
}

// "seq" is named by the help text but changes nothing: it is not here.
constexpr WordEntry kSetWords[] = {
    {"retry", setRetries, "<n>", "attempts per transaction"},
    {"timeout", setTimeout, "<ms>", "answer time-out, at least 1 ms"},
    {"tmo", setTimeout, "<ms>", "the same as set timeout"},
    {"turbine", setTurbine, "<n>", "target turbine n, 0 to 16777215"},
    {"drain", setDrain, "<ms>", "the drain before every frame, 0 (what has arrived) to 1000 ms"},
    {"verbose", setVerbose, "[level|all|off]", "verbosity and trace bits"},
    {"conn", setConnection, "<port> [baud]", "connects to USB serial adapter port (19200 baud)"},
    {"port", setConnection, "<port> [baud]", "the same as set conn"},
    {"help", printSetHelp, "", "the short help of set"},
};

CommandOutcome runSet(CommandContext& context, CommandArgs& args) {
    char sub[64];
    if (!args.getWord(sub, sizeof sub, false))
        return commandNotUnderstood("set needs a setting (try 'help set')");
    const WordEntry* entry = findWord(kSetWords, sub);
    if (!entry) {
        return commandNotUnderstood(std::string("unknown setting 'set ") + sub +
                                    "' (try 'help set')");
    }
    return entry->run(context, args);
}

// The link is not polled meanwhile.
CommandOutcome pause(CommandContext& context, CommandArgs& args) {
    int32_t seconds = 1;
    args.getInt(seconds);
    std::fflush(stdout);
    context.session.link.pause(pauseMilliseconds(seconds));
    return done();
}

CommandOutcome runScript(CommandContext& context, CommandArgs& args) {
    char path[256];
    const PathTaken taken = args.getPath(path, sizeof path);
    if (taken == PathTaken::TooLong) return CommandOutcome::NotUnderstood;
    if (taken == PathTaken::Missing) {
        std::printf("- no file specified.\n");
        return CommandOutcome::NotUnderstood;
    }
    if (!context.session.interpreter)
        return commandFailed("file: no interpreter runs scripts here");
    CommandInterpreter& interpreter = *context.session.interpreter;
    if (interpreter.depth() >= kDeepestNesting) {
        std::printf("- script nesting too deep for %s\n", path);
        return commandFailed(std::string("script ") + path + " not run: scripts nest " +
                             std::to_string(kDeepestNesting) + " deep at most");
    }
    ScriptSource* script = ScriptSource::open(path);
    if (!script) {
        // ScriptSource::open has said why on standard error.
        std::printf("- stream not created for %s\n", path);
        return CommandOutcome::Failed;
    }
    interpreter.addSource(script);
    return done();
}

// The outcome is not reported: the trace (bit 0x01) shows what came in.
CommandOutcome readAnswer(CommandContext& context, CommandArgs&) {
    context.session.link.wait(static_cast<int>(context.target.policy.timeoutMs));
    return done();
}

CommandOutcome clearLink(CommandContext& context, CommandArgs&) {
    context.session.link.flush();
    return done();
}

constexpr WordEntry kSettingsWords[] = {
    {"set", runSet},
    {"sleep", pause, "[seconds]", "pauses (1 s)"},
    {"wait", pause, "[seconds]", "the same as sleep"},
    {"file", runScript, "<path>", "runs the script before the next line of this source"},
    {"read", readAnswer, "", "waits up to the time-out for an answer (trace bit 0x01 shows it)"},
    {"clr", clearLink, "", "flushes the link: forgets what arrived and every partial frame"},
};

constexpr TableListing kSettingsListings[] = {
    {"set", 1, "set", kSetWords},
    {"set", 2, "", std::span(kSettingsWords).first<4>()},
    {"set", 4, "", std::span(kSettingsWords).subspan<4>()},
};

// set, sleep, wait, file, read, clr: the run-time settings and the steering
// of a run.
class SettingsCommand : public CommandHandler {
  public:
    bool match(const char* word) override { return findWord(kSettingsWords, word) != nullptr; }

    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override {
        const WordEntry* entry = findWord(kSettingsWords, word);
        return entry ? entry->run(context, args) : CommandOutcome::NotUnderstood;
    }
    // each (site/each_command.h) is listed between file and read.
    std::span<const TableListing> listings() const override { return kSettingsListings; }
};

SettingsCommand settingsCommand;

}  // namespace
