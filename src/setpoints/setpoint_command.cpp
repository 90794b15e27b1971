#include "setpoints/setpoint_command.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/input_file.h"
#include "cli/word_table.h"
#include "core/text_format.h"
#include "protocol/session.h"
#include "setpoints/setpoint_file.h"
#include "setpoints/setpoint_file_loader.h"
#include "setpoints/setpoint_plan.h"
#include "setpoints/setpoint_records.h"
#include "setpoints/setpoint_requests.h"
#include "setpoints/setpoint_table.h"
#include "setpoints/setpoint_table_names.h"
#include "setpoints/turbine_configuration.h"

SetpointCommand setpointCommand;

namespace {

// The words of the last "sp" line, which a bare "sp" repeats.
struct KeptWords {
    std::string& subCommand;
    std::string& table;
};

KeptWords keptWords(CommandContext& context) {
    return KeptWords{context.session.keptWords["sp"], context.session.keptWords["sp table"]};
}
constexpr size_t kSubCommandSize = 64;
constexpr size_t kTableWordSize = 32;

constexpr uint32_t kAllTables = commandWord("all");
constexpr uint32_t kBasicTables = commandWord("bas");  // tables 0 to 5, as file lines
constexpr int kBasicTableCount = 6;
constexpr size_t kPathSize = 1024;

const char* const kHelp =
    "& sp <cmd>:\n"
    "  default, show <T>, set <T,[>, setv <T,i,V>,\n"
    "  serial <n>, read <file>, print <T>,\n"
    "  config <file> <tid>\n"
    "  calc, crc, write\n"
    "  diff <file>, apply <file>\n"
    "  T=O,I,T,G,C,F,P,S,X,Z\n";

enum class TableForm { Show, Print };

// A failure with a reason of its own: the reason line, and under --json the
// failure record too.
CommandOutcome failedWith(const CommandContext& context, RecordWriter* writer, const char* command,
                          const std::string& reason) {
    writeFailure(writer, {command, context.target.turbine, reason});
    return commandFailed(reason);
}

// Reads the table and writes it, decoded once, in the form and as its record;
// what became of the read.
ExchangeResult writeTable(CommandContext& context, int table, TableForm form, RecordWriter* writer,
                          const char* command) {
    uint32_t words[kSetpointAnswerWords];
    int count = 0;
    const ExchangeResult result = readSetpointTable(context.session, context.target, table, words,
                                                    kSetpointAnswerWords, count);
    if (!result) return result;
    const SetpointTable read(table, words, static_cast<size_t>(count));
    writeResult(writer, setpointTableRecord(command, result.reply.address, read),
                form == TableForm::Show ? read.shownText() : read.fileLineText());
    return result;
}

// The record's command is the word typed ("sp show" also for the file lines
// of "sp show bas").
CommandOutcome writeOneTable(CommandContext& context, int table, TableForm form,
                             const char* command) {
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result = writeTable(context, table, form, writer, command);
    return result ? CommandOutcome::Done : exchangeFailed(result, writer, command);
}

// Every table in turn.  A table the turbine does not answer for ends the
// reading, as the turbine is not there to ask for the rest; the reason says
// which tables were not read.
CommandOutcome writeTables(CommandContext& context, int first, int end, TableForm form,
                           const char* command) {
    RecordWriter* writer = context.session.writer;
    for (int table = first; table < end; ++table) {
        const ExchangeResult result = writeTable(context, table, form, writer, command);
        if (result) continue;
        std::string reason = exchangeFailureReason(result);
        if (reason.empty()) return exchangeFailed(result, writer, command);  // interrupted
        if (table + 1 < end) {
            reason += std::string("; tables ") + setpointTableName(table) + " to " +
                      setpointTableName(end - 1) + " were not read";
        } else {
            reason += std::string("; table ") + setpointTableName(table) + " was not read";
        }
        return failedWith(context, writer, command, reason);
    }
    return CommandOutcome::Done;
}

// A word that only changes the turbine: its line, or under --json a record
// with no fields of its own ("ok" is the confirmation).
CommandOutcome reportedAs(CommandContext& context, const ExchangeResult& result,
                          const char* command, const char* text) {
    RecordWriter* writer = context.session.writer;
    if (!result) return exchangeFailed(result, writer, command);
    writeResult(writer, Record{command, result.reply.address, {}}, text);
    return CommandOutcome::Done;
}

CommandOutcome restoreDefaults(CommandContext& context, CommandArgs&) {
    return reportedAs(context, restoreSetpointDefaults(context.session, context.target),
                      "sp default", "+ defaults set\n");
}

CommandOutcome recordAll(CommandContext& context, CommandArgs&) {
    return reportedAs(context, recordSetpoints(context.session, context.target), "sp write",
                      "+ setpoints recorded\n");
}

CommandOutcome calculateCrcs(CommandContext& context, CommandArgs&) {
    return reportedAs(context, calculateSetpointCrcs(context.session, context.target), "sp crc",
                      "+ crc calculated\n");
}

CommandOutcome printHelp(CommandContext&, CommandArgs&) {
    fputs(kHelp, stdout);
    return CommandOutcome::Done;
}

// XOR of element 0 of tables 0 to 5, started from 0xFFFF: a quick check that
// two turbines carry the same basic setpoints.
CommandOutcome checkValue(CommandContext& context, CommandArgs&) {
    constexpr char kCommand[] = "sp calc";
    RecordWriter* writer = context.session.writer;
    uint32_t x = 0xFFFF;
    uint32_t turbine = context.target.turbine;
    for (int table = 0; table < kBasicTableCount; ++table) {
        uint32_t words[3];
        int stored = 0;
        const ExchangeResult result =
            readSetpointTable(context.session, context.target, table, words, 3, stored);
        if (!result || stored < 3) {
            writeText(writer, "- fault\n");
            if (!result) return exchangeFailed(result, writer, kCommand);
            return failedWith(
                context, writer, kCommand,
                std::string("table ") + setpointTableName(table) + " has no element 0 to check");
        }
        turbine = result.reply.address;
        x ^= words[2];
    }
    writeResult(writer, setpointCheckValueRecord(turbine, x),
                formatText("+OK,%d (0x%04x)\n", static_cast<int>(x), x));
    return CommandOutcome::Done;
}

CommandOutcome changeSerial(CommandContext& context, CommandArgs& args) {
    int32_t serial = 0;
    if (!args.getInt(serial) || serial == 0) {
        return commandNotUnderstood("sp serial needs a turbine id other than 0");
    }
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result = setInverterSerial(context.session, context.target, serial);
    if (!result) return exchangeFailed(result, writer, "sp serial");
    writeResult(writer, Record{"sp serial", result.reply.address, {{"serial", int64_t{serial}}}},
                formatText("+ change inverter serial to %d\n", serial));
    return CommandOutcome::Done;
}

// The table lines of the setpoint file at path, read whole and checked
// before anything is sent: a file that cannot be opened, is refused (its line
// and why) or holds no table line with elements fails the command with that
// reason.  Done, or the outcome of the file refused.
CommandOutcome acceptedFile(CommandContext& context, const char* command, const std::string& path,
                            std::vector<SetpointFileLine>& lines) {
    RecordWriter* writer = context.session.writer;
    const InputFile opened = openInputFile(path.c_str());
    if (opened.outcome != InputFile::Outcome::Opened)
        return failedWith(context, writer, command,
                          refusedInputFileReason("setpoint file", path.c_str(), opened));
    const SetpointFileText text = readSetpointFile(opened.file);
    fclose(opened.file);
    if (!text.accepted())
        return failedWith(
            context, writer, command,
            "setpoint file " + path + " refused, nothing written: " + text.refusalText());
    if (!text.hasElements())
        return failedWith(context, writer, command,
                          "setpoint file " + path + " holds no table line with elements");
    lines = text.lines;
    return CommandOutcome::Done;
}

// The letters and dots of a load, on standard output as they come (under
// --json nothing: the record says what was written).
LoadProgress loadProgress(RecordWriter* writer) {
    return [writer](std::string_view piece, bool now) {
        writeText(writer, piece);
        if (now) fflush(stdout);
    };
}

// Writes the file, then reads every table it wrote back: loaded only when
// the turbine holds the file's values.
CommandOutcome loadFile(CommandContext& context, CommandArgs& args) {
    char text[kPathSize];
    const PathTaken taken = args.getPath(text, sizeof text);
    if (taken == PathTaken::TooLong) return CommandOutcome::NotUnderstood;
    if (taken == PathTaken::Missing) return commandNotUnderstood("sp read needs a file name");
    const std::string path = text;
    std::vector<SetpointFileLine> lines;
    const CommandOutcome accepted = acceptedFile(context, "sp read", path, lines);
    if (accepted != CommandOutcome::Done) return accepted;
    RecordWriter* writer = context.session.writer;
    const SetpointFileLoad load =
        loadSetpointLines(context.session, context.target, lines, loadProgress(writer));
    if (!load.loaded()) {
        return failedWith(
            context, writer, "sp read",
            "setpoint file " + path + " not loaded: " + setpointLoadFailureReason(load));
    }
    writeResult(
        writer,
        setpointLoadRecord(context.target.turbine, path, load.linesApplied, load.elementsWritten),
        "+ setpoints loaded\n");
    return CommandOutcome::Done;
}

CommandOutcome configure(CommandContext& context, CommandArgs& args) {
    char text[kPathSize];
    const PathTaken taken = args.getPath(text, sizeof text);
    if (taken == PathTaken::TooLong) return CommandOutcome::NotUnderstood;
    if (taken == PathTaken::Missing) {
        writeText(context.session.writer, "- no csv specified\n");
        return commandNotUnderstood("sp config needs a setpoint file and a turbine id");
    }
    // The whole file is read and checked before the turbine is touched: the
    // configuration restores the defaults and sets the id before it loads the
    // tables, so a file that cannot be loaded must stop it before that.
    constexpr char kCommand[] = "sp config";
    const std::string path = text;
    std::vector<SetpointFileLine> lines;
    const CommandOutcome accepted = acceptedFile(context, kCommand, path, lines);
    if (accepted != CommandOutcome::Done) return accepted;
    RecordWriter* writer = context.session.writer;
    int32_t turbineId = 10;
    args.getInt(turbineId);
    const ConfigurationResult result =
        configureTurbine(context.session, context.target, lines, turbineId, loadProgress(writer));
    if (!result.configured()) {
        return failedWith(context, writer, kCommand,
                          "configuration to id " + std::to_string(turbineId) + " with " + path +
                              " stopped: " + result.failure);
    }
    writeResult(writer, turbineConfigurationRecord(context.target.turbine, path, turbineId),
                formatText("+ turbine configured to id %d, %s\n", turbineId, path.c_str()));
    return CommandOutcome::Done;
}

// Reads the next word (at most N - 1 characters) into a kept word, leaving
// it as it was when no word is there.
template <size_t N>
void keepWord(std::string& kept, CommandArgs& args) {
    char word[N];
    if (args.getWord(word, N, false)) kept = word;
}

// The table named by the next word (or the kept one); -1 when it names none.
int readTable(KeptWords& command, CommandArgs& args) {
    keepWord<kTableWordSize>(command.table, args);
    return setpointTableIndex(command.table.c_str());
}

CommandOutcome unknownTable(const KeptWords& command, const char* sub) {
    if (command.table.empty()) {
        return commandNotUnderstood(std::string("sp ") + sub + " needs a table (" +
                                    "O, I, T, G, C, F, P, S, X, amax or all)");
    }
    return commandNotUnderstood(std::string("no setpoint table '") + command.table +
                                "' (O, I, T, G, C, F, P, S, X, amax or all)");
}

CommandOutcome printTables(CommandContext& context, CommandArgs& args) {
    KeptWords command = keptWords(context);
    const int table = readTable(command, args);
    if (commandWord(command.table.c_str()) == kAllTables)
        return writeTables(context, 0, kSetpointTableCount, TableForm::Print, "sp print");
    if (table < 0) return unknownTable(command, "print");
    return writeOneTable(context, table, TableForm::Print, "sp print");
}

CommandOutcome showTables(CommandContext& context, CommandArgs& args) {
    KeptWords command = keptWords(context);
    const int table = readTable(command, args);
    const uint32_t word = commandWord(command.table.c_str());
    if (word == kAllTables)
        return writeTables(context, 0, kSetpointTableCount, TableForm::Show, "sp show");
    // Six configuration-file lines: "sp show bas > file" is a backup of the
    // basic tables that "sp read file" loads back.
    if (word == kBasicTables)
        return writeTables(context, 0, kBasicTableCount, TableForm::Print, "sp show");
    if (table < 0) return unknownTable(command, "show");
    return writeOneTable(context, table, TableForm::Show, "sp show");
}

CommandOutcome setElement(CommandContext& context, CommandArgs& args) {
    KeptWords command = keptWords(context);
    const int table = readTable(command, args);
    int32_t index = 0;
    int32_t value = 0;
    if (table < 0) return unknownTable(command, "setv");
    if (!args.getInt(index) || !args.getInt(value)) {
        return commandNotUnderstood("sp setv needs a table, an element and a value");
    }
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result =
        setSetpointElement(context.session, context.target, table, index, value);
    if (!result) return exchangeFailed(result, writer, "sp setv");
    writeResult(writer, setpointElementRecord(result.reply.address, table, index, value),
                formatText("+ element %d set %d\n", index, value));
    return CommandOutcome::Done;
}

// The table lines of the file a plan word names, read and checked as sp read
// reads them; Done, or the outcome of a file refused.
CommandOutcome readPlanFile(CommandContext& context, CommandArgs& args, const char* command,
                            std::string& path, std::vector<SetpointFileLine>& lines) {
    char text[kPathSize];
    const PathTaken taken = args.getPath(text, sizeof text);
    if (taken == PathTaken::TooLong) return CommandOutcome::NotUnderstood;
    if (taken == PathTaken::Missing)
        return commandNotUnderstood(std::string(command) + " needs a setpoint file");
    path = text;
    return acceptedFile(context, command, path, lines);
}

RecordEntries changeEntries(const std::vector<SetpointChange>& changes) {
    RecordEntries entries;
    for (const SetpointChange& change : changes) {
        entries.push_back(
            {{"table", std::string(1, change.letter)},
             {"element", int64_t{change.element}},
             {"turbine_value",
              change.turbineHas ? RecordValue(int64_t{change.turbineValue}) : RecordValue(nullptr)},
             {"file_value", int64_t{change.fileValue}}});
    }
    return entries;
}

// Elements as "G[3], G[4]".
std::string elementList(const std::vector<SetpointChange>& changes) {
    std::string text;
    for (const SetpointChange& change : changes) {
        if (!text.empty()) text += ", ";
        text += std::string(1, change.letter) + "[" + std::to_string(change.element) + "]";
    }
    return text;
}

CommandOutcome comparisonFailed(const CommandContext& context, RecordWriter* writer,
                                const char* command, const std::string& path,
                                const SetpointComparison& comparison) {
    std::string reason = std::string(command) + " " + path + ": reading table " +
                         comparison.failedLetter + " failed";
    const std::string why = exchangeFailureReason(comparison.failure);
    if (!why.empty()) reason += ": " + why;
    return failedWith(context, writer, command, reason);
}

// The file a plan word names, compared with the turbine's tables; Done, or
// the outcome of a file refused or a table not read.
struct PlanComparison {
    std::string path;
    std::vector<SetpointFileLine> lines;
    SetpointComparison comparison;
};

CommandOutcome comparePlanFile(CommandContext& context, CommandArgs& args, const char* command,
                               PlanComparison& plan) {
    const CommandOutcome read = readPlanFile(context, args, command, plan.path, plan.lines);
    if (read != CommandOutcome::Done) return read;
    plan.comparison = compareSetpoints(context.session, context.target, plan.lines);
    if (!plan.comparison.compared)
        return comparisonFailed(context, context.session.writer, command, plan.path,
                                plan.comparison);
    return CommandOutcome::Done;
}

// What the file would change, one line an element; nothing when the turbine
// holds the file.  The outcome says only whether the comparison was made.
CommandOutcome diffFile(CommandContext& context, CommandArgs& args) {
    constexpr char kCommand[] = "sp diff";
    PlanComparison plan;
    const CommandOutcome compared = comparePlanFile(context, args, kCommand, plan);
    if (compared != CommandOutcome::Done) return compared;
    const std::string& path = plan.path;
    const SetpointComparison& comparison = plan.comparison;
    std::string text;
    for (const SetpointChange& change : comparison.changes)
        text += setpointChangeText(change) + "\n";
    writeResult(context.session.writer,
                {kCommand,
                 context.target.turbine,
                 {{"file", path}, {"changes", changeEntries(comparison.changes)}}},
                text);
    return CommandOutcome::Done;
}

// Writes only what differs, then reads the tables back: done only when the
// turbine holds the file's values.
CommandOutcome applyFile(CommandContext& context, CommandArgs& args) {
    constexpr char kCommand[] = "sp apply";
    PlanComparison plan;
    const CommandOutcome compared = comparePlanFile(context, args, kCommand, plan);
    if (compared != CommandOutcome::Done) return compared;
    const std::string& path = plan.path;
    const SetpointComparison& comparison = plan.comparison;
    RecordWriter* writer = context.session.writer;
    const SetpointApply apply =
        applySetpointChanges(context.session, context.target, comparison.changes, plan.lines);
    if (!apply.verified) {
        std::string reason = std::string(kCommand) + " " + path + ": " + apply.reason + "; " +
                             std::to_string(apply.written) + " of " +
                             std::to_string(comparison.changes.size()) + " changes written";
        if (!apply.left.empty()) reason += "; not as in the file: " + elementList(apply.left);
        return failedWith(context, writer, kCommand, reason);
    }
    writeResult(writer,
                {kCommand,
                 context.target.turbine,
                 {{"file", path},
                  {"elements_written", int64_t{apply.written}},
                  {"changes", changeEntries(comparison.changes)}}},
                formatText("+ applied %s: %d elements written, read back and verified\n",
                           path.c_str(), apply.written));
    return CommandOutcome::Done;
}

// Four-letter words also take the longer words that begin with them; the
// shorter ones must be exactly that word.  "set" is listed in the help text
// but does nothing.
constexpr WordEntry kSubCommands[] = {
    {"show", showTables, "<T>|all|bas",
     "shows table T; all: every table; bas: tables 0 to 5 as file lines"},
    {"print", printTables, "<T>|all", "table T as a configuration-file line; all: every table"},
    {"setv", setElement, "<T> <i> <v>", "writes element i of table T"},
    {"default", restoreDefaults, "", "the inverter restores its default setpoints"},
    {"def", restoreDefaults, "", "the same as sp default"},
    {"crc", calculateCrcs, "", "the inverter computes its setpoint CRCs"},
    {"write", recordAll, "", "the inverter records its setpoints permanently"},
    {"wri", recordAll, "", "the same as sp write"},
    {"serial", changeSerial, "<n>", "sets the inverter's serial number (turbine id)"},
    {"calc", checkValue, "", "check value of tables 0 to 5 (XOR of their first elements)"},
    {"read", loadFile, "<file>", "loads a configuration file and reads the tables back"},
    {"rede", loadFile, "<file>", "the same as sp read"},
    {"config", configure, "<file> [id]", "configures a new turbine from one file, turbine id (10)"},
    {"diff", diffFile, "<file>",
     "what the file would change: one line an element (G[3]: 2640 -> 2700)"},
    {"apply", applyFile, "<file>", "writes only the elements that differ, then reads them back"},
    {"help", printHelp, "", "the short help of sp"},
};

// Read by the handler's own run, which also takes "SP" in any case.
constexpr WordEntry kSpWords[] = {
    {"sp", nullptr, "", "the last sub-command again, on the last table"},
};

constexpr TableListing kSpListings[] = {
    {"sp", 1, "", kSpWords},
    {"sp", 2, "sp", kSubCommands},
};

}  // namespace

std::span<const TableListing> SetpointCommand::listings() const {
    return kSpListings;
}

bool SetpointCommand::match(const char* word) {
    return word && strcasecmp(word, "sp") == 0;
}

CommandOutcome SetpointCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    // Kept from one "sp" line to the next and overwritten only by a word that
    // is present, so "sp" alone repeats the last sub-command on the last table.
    std::string& subCommand = keptWords(context).subCommand;
    keepWord<kSubCommandSize>(subCommand, args);
    if (subCommand.empty()) return commandNotUnderstood("sp needs a sub-command (try 'help sp')");
    if (const WordEntry* entry = findWord(kSubCommands, subCommand.c_str()))
        return entry->run(context, args);
    return commandNotUnderstood(std::string("unknown command 'sp ") + subCommand +
                                "' (try 'help sp')");
}
