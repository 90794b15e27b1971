#include "site/radio_command.h"

#include <cstdio>
#include <string>

#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/byte_buffer.h"
#include "core/text_format.h"
#include "link/api_frame_dispatcher.h"
#include "link/frame_text.h"
#include "link/radio_address.h"
#include "link/radio_configuration.h"
#include "link/radio_records.h"
#include "link/tx_frame.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"
#include "site/site_nodes.h"
#include "site/turbine_modules.h"

RadioCommand radioCommand;

namespace {

constexpr size_t kWordSize = 64;      // words of at most 63 characters
constexpr size_t kTargetSize = 32;    // an address text of at most 31 characters
constexpr size_t kMessageSize = 512;  // a message of at most 511 characters
constexpr uint32_t kMessageTimeoutMs = 1200;

// AT commands wait the target's answer time-out.
int atTimeout(const CommandContext& context) {
    return static_cast<int>(context.target.policy.timeoutMs);
}

// The command word followed by the parameter bytes, or false when the line
// holds no parameter.
bool commandWithParameter(const char* command, CommandArgs& args, ByteBuffer& out) {
    ByteBuffer parameter;
    if (!parseAtParameter(parameter, args)) return false;
    out.appendString(command);
    out.appendBytes(parameter.view());
    return true;
}

// A failure without an exchange result: its reason on standard error and,
// under --json, as the command's failure record.
CommandOutcome radioFailed(const CommandContext& context, const char* record,
                           const std::string& reason) {
    writeFailure(context.session.writer, {record, context.target.turbine, reason});
    return commandFailed(reason);
}

// `record` names the command in a record: "zb at" for zbat, "zb rat" for zat.
// An AT answer (API 0x88, 0x97) is decoded once into its line and its record;
// any other last frame has no record and prints its text even under --json.
CommandOutcome atAnswered(const CommandContext& context, bool answered, const char* command,
                          const char* module, const char* record) {
    if (!answered) {
        return radioFailed(
            context, record,
            std::string("no answer from the ") + module + " radio module to AT " + command);
    }
    const ApiFrameDispatcher& dispatcher = context.session.link.dispatcher;
    if (dispatcher.lastApiId == 0x88 || dispatcher.lastApiId == 0x97) {
        const AtAnswer answer = decodeAtAnswer(dispatcher.lastFrame());
        writeResult(context.session.writer,
                    atAnswerRecord(record, context.target.turbine, module, answer),
                    atAnswerText(answer));
        return CommandOutcome::Done;
    }
    std::fputs(lastFrameText(dispatcher).c_str(), stdout);
    return CommandOutcome::Done;
}

CommandOutcome localAt(CommandContext& context, CommandArgs& args) {
    char command[kWordSize];
    if (!args.getWord(command, sizeof command, false)) {
        std::printf("- no cmd\n");
        return commandNotUnderstood("zb at needs an AT command, such as 'zb at NI'; nothing sent");
    }
    LocalAtChannel channel(context.session.link, atTimeout(context));
    ByteBuffer payload;
    bool ok = commandWithParameter(command, args, payload) ? channel.send(payload.view())
                                                           : channel.sendText(command);
    return atAnswered(context, ok, command, "local", "zb at");
}

CommandOutcome localAtQuery(CommandContext& context, CommandArgs& args) {
    char command[kWordSize];
    if (!args.getWord(command, sizeof command, false))
        return commandNotUnderstood("zb atq needs an AT command");
    LocalAtChannel channel(context.session.link, atTimeout(context));
    return atAnswered(context, channel.sendText(command), command, "local", "zb atq");
}

CommandOutcome remoteAt(CommandContext& context, CommandArgs& args) {
    if (context.target.radio.networkValue == 0) {
        writeText(context.session.writer, "- remote target unset\n");
        return radioFailed(context, "zb rat",
                           "no radio target is set for a remote AT command (-z or ztar)");
    }
    char command[kWordSize];
    if (!args.getWord(command, sizeof command, false)) {
        std::printf("- no cmd\n");
        return commandNotUnderstood(
            "zb rat needs an AT command, such as 'zb rat NI'; nothing sent");
    }
    RemoteAtChannel channel(context.session.link, context.target.radio, atTimeout(context));
    ByteBuffer payload;
    if (!commandWithParameter(command, args, payload)) payload.appendString(command);
    return atAnswered(context, channel.send(payload.view()), command, "target", "zb rat");
}

// Each node is written by onNode as it arrives, before the count; the count
// and the last frame are text alone, which --json leaves out.
CommandOutcome listNodes(CommandContext& context, CommandArgs&) {
    Session& session = context.session;
    ApiFrameDispatcher& dispatcher = session.link.dispatcher;
    RecordWriter* writer = session.writer;
    NodePrinter& printer = session.nodePrinter;
    printer.nodeCount = 0;
    printer.records = writer;
    printer.turbine = context.target.turbine;
    // It stays the listener: a node that announces itself later is printed too.
    dispatcher.listener = &printer;
    if (discoverNodes(session.link, 1100) < 0) {
        writeText(writer, "- list fault\n");
        return radioFailed(context, "zb ls",
                           "node discovery failed: the local radio module did not answer");
    }
    writeText(writer, formatText("+ found %d\n", static_cast<int>(printer.nodeCount)) +
                          lastFrameText(dispatcher));
    return CommandOutcome::Done;
}

// The text goes to the target turbine as it is; its answer comes back through
// the text interface.
CommandOutcome message(CommandContext& context, CommandArgs& args) {
    char text[kMessageSize];
    // A quoted text may hold blanks; otherwise the message is one word.
    if (!args.getString(text, sizeof text) || text[0] == 0)
        return commandNotUnderstood("zb msg needs a text");
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result =
        exchangeFrame(context.session, context.target, ByteView(text), kMessageTimeoutMs, 1);
    if (!result) return exchangeFailed(result, writer, "zb msg");
    writeResult(writer,
                {"zb msg",
                 context.target.turbine,
                 {{"message", std::string(text)}, {"answer", result.text.line}}},
                "+ " + result.text.line + "\n");
    return CommandOutcome::Done;
}

CommandOutcome help(CommandContext&, CommandArgs&) {
    std::printf(
        "& zb <cmd> :\n  at <cmd,param>, atq <cmd>, rat <cmd,param>, info, join, ls\n"
        "  & ztar <target> & zinfo\n  & zbat= zb at & zat= zb rat & zls= zb ls\n");
    return CommandOutcome::Done;
}

CommandOutcome setTarget(CommandContext& context, CommandArgs& args) {
    char text[kTargetSize];
    RadioAddress address;
    if (!args.getWord(text, sizeof text, false))
        return commandNotUnderstood("ztar needs a radio address");
    if (isNodeNameText(text)) {
        // The name of a node, as zls prints it.
        const NamedNode node = findNodeNamed(context.session.link, text);
        if (!node.found)
            return radioFailed(context, "ztar", std::string("ztar ") + text + ": " + node.reason);
        address = node.radio;
    } else if (!parseRadioAddress(text, address)) {
        return commandNotUnderstood(std::string("'") + text + "' is no radio address");
    }
    // The run's own module from now on: a later turbine number does not move it.
    context.target.radio = address;
    context.target.refusal.clear();
    context.session.radioTargetGiven = true;
    writeResult(context.session.writer,
                {"ztar",
                 context.target.turbine,
                 {{"ieee_address", radioAddressText(address)},
                  {"network_address", static_cast<int64_t>(address.networkValue)}}},
                formatText("+ target %04x\n", address.networkValue));
    return CommandOutcome::Done;
}

CommandOutcome chooseInterface(CommandContext& context, CommandArgs& args) {
    char letter = args.peek();
    if (letter != 'a' && letter != 's')
        return commandNotUnderstood("intf needs s (framed packets) or a (text)");
    context.target.interface = letter;
    context.session.selectInterface(letter);
    writeResult(context.session.writer,
                {"intf", context.target.turbine, {{"interface", std::string(1, letter)}}},
                formatText("+ interface changed to %c\n", letter));
    return CommandOutcome::Done;
}

CommandOutcome nothing(CommandContext&, CommandArgs&) {
    return CommandOutcome::Done;
}

// The sub-words of zb.
constexpr WordEntry kZbSubWords[] = {
    {"at", localAt, "<cmd> [param]", "AT command to the local radio module"},
    {"atq", localAtQuery, "<cmd>", "AT query to the local radio module"},
    {"rat", remoteAt, "<cmd> [param]", "AT command to the radio target's module"},
    {"ls", listNodes, "", "node discovery: lists the radio modules that answer"},
    {"msg", message, "<text>", "text message to the target turbine; prints its answer line"},
    {"info", nothing, "", "taken, does nothing"},
    {"join", nothing, "", "taken, does nothing"},
    {"help", help, "", "the short help of zb"},
};

CommandOutcome subCommand(CommandContext& context, CommandArgs& args) {
    char word[kWordSize];
    if (!args.getWord(word, sizeof word, false))
        return commandNotUnderstood("zb needs a sub-command (try 'help zb')");
    if (const WordEntry* entry = findWord(kZbSubWords, word)) return entry->run(context, args);
    return commandNotUnderstood(std::string("unknown command 'zb ") + word + "' (try 'help zb')");
}

// The command words; zbat, zat and zls are short for zb at, zb rat and zb ls.
constexpr WordEntry kRadioWords[] = {
    {"zb", subCommand},
    {"zbat", localAt, "<cmd> [param]", "the same as zb at"},
    {"zat", remoteAt, "<cmd> [param]", "the same as zb rat"},
    {"zls", listNodes, "", "the same as zb ls"},
    {"ztar", setTarget, "<address>|<name>",
     "sets the radio target, by address or by node name (TURBINE-2)"},
    {"zinfo", nothing, "", "taken, does nothing"},
    {"intf", chooseInterface, "<letter>",
     "inverter packet interface: s framed packets, a text lines"},
};

constexpr TableListing kRadioListings[] = {
    {"zb", 1, "zb", kZbSubWords},
    {"zb", 2, "", kRadioWords},
};

}  // namespace

std::span<const TableListing> RadioCommand::listings() const {
    return kRadioListings;
}

bool RadioCommand::match(const char* word) {
    return findWord(kRadioWords, word) != nullptr;
}

CommandOutcome RadioCommand::run(const char* word, CommandArgs& args, CommandContext& context) {
    const WordEntry* entry = findWord(kRadioWords, word);
    if (!entry) return CommandOutcome::NotUnderstood;
    return entry->run(context, args);
}
