#include "protocol/radio_command.h"

#include <cstdio>
#include <string>

#include "cli/command_args.h"
#include "cli/command_word.h"
#include "cli/record_writer.h"
#include "core/byte_buffer.h"
#include "core/settings.h"
#include "link/api_frame_dispatcher.h"
#include "link/radio_address.h"
#include "link/radio_records.h"
#include "link/site_nodes.h"
#include "link/tx_frame.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"
#include "protocol/turbine_modules.h"

RadioCommand radioCommand;

namespace {

using Action = CommandOutcome (RadioCommand::*)(CommandArgs&);

struct WordAction {
    uint32_t word;
    Action action;
};

// The command words; zbat, zat and zls are short for zb at, zb rat and zb ls.
constexpr WordAction kCommandWords[] = {
    {commandWord("zb"), &RadioCommand::subCommand},
    {commandWord("zbat"), &RadioCommand::localAt},
    {commandWord("zat"), &RadioCommand::remoteAt},
    {commandWord("zls"), &RadioCommand::listNodes},
    {commandWord("ztar"), &RadioCommand::setTarget},
    {commandWord("zinf"), &RadioCommand::nothing},
    {commandWord("intf"), &RadioCommand::chooseInterface},
};

// The sub-words of zb.
constexpr WordAction kSubWords[] = {
    {commandWord("at"), &RadioCommand::localAt},
    {commandWord("atq"), &RadioCommand::localAtQuery},
    {commandWord("rat"), &RadioCommand::remoteAt},
    {commandWord("ls"), &RadioCommand::listNodes},
    {commandWord("msg"), &RadioCommand::message},
    {commandWord("help"), &RadioCommand::help},
    {commandWord("info"), &RadioCommand::nothing},
    {commandWord("join"), &RadioCommand::nothing},
};

template <size_t N>
const WordAction* find(const WordAction (&table)[N], const char* word) {
    uint32_t value = commandWord(word);
    for (const WordAction& entry : table) {
        if (entry.word == value) return &entry;
    }
    return nullptr;
}

constexpr size_t kWordSize = 64;      // words of at most 63 characters
constexpr size_t kTargetSize = 32;    // an address text of at most 31 characters
constexpr size_t kMessageSize = 512;  // a message of at most 511 characters
constexpr uint32_t kMessageTimeoutMs = 1200;

// The command word followed by the parameter bytes, or false when the line
// holds no parameter.
bool commandWithParameter(const char* command, CommandArgs& args, ByteBuffer& out) {
    ByteBuffer parameter;
    if (!parseAtParameter(parameter, args)) return false;
    out.appendString(command);
    out.appendBytes(parameter.view());
    return true;
}

}  // namespace

bool RadioCommand::match(const char* word) {
    return find(kCommandWords, word) != nullptr;
}

CommandOutcome RadioCommand::run(const char* word, CommandArgs& args) {
    const WordAction* entry = find(kCommandWords, word);
    if (!entry) return CommandOutcome::NotUnderstood;
    return (this->*entry->action)(args);
}

CommandOutcome RadioCommand::subCommand(CommandArgs& args) {
    char word[kWordSize];
    if (!args.getWord(word, sizeof word, false))
        return commandNotUnderstood("zb needs a sub-command (try 'help zb')");
    if (const WordAction* entry = find(kSubWords, word)) return (this->*entry->action)(args);
    return commandNotUnderstood(std::string("unknown command 'zb ") + word + "' (try 'help zb')");
}

namespace {

// A failure without an exchange result: its reason on standard error and,
// under --json, as the command's failure record.
CommandOutcome radioFailed(const char* record, const std::string& reason) {
    if (RecordWriter* writer = chosenRecordWriter())
        writer->writeFailure({record, targetTurbine, reason});
    return commandFailed(reason);
}

// `record` names the command in a record: "zb at" for zbat, "zb rat" for zat.
// Under --json an AT answer (API 0x88, 0x97) is the record; any other last
// frame still prints as text.
CommandOutcome atAnswered(bool answered, const char* command, const char* module,
                          const char* record) {
    if (!answered) {
        return radioFailed(
            record, std::string("no answer from the ") + module + " radio module to AT " + command);
    }
    const ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    RecordWriter* writer = chosenRecordWriter();
    if (writer && (dispatcher.lastApiId == 0x88 || dispatcher.lastApiId == 0x97)) {
        writer->writeRecord(atAnswerRecord(record, targetTurbine, module, dispatcher.lastFrame()));
        return CommandOutcome::Done;
    }
    printLastFrame(dispatcher);
    return CommandOutcome::Done;
}

}  // namespace

CommandOutcome RadioCommand::localAt(CommandArgs& args) {
    char command[kWordSize];
    if (!args.getWord(command, sizeof command, false)) {
        std::printf("- no cmd\n");
        return commandNotUnderstood("zb at needs an AT command, such as 'zb at NI'; nothing sent");
    }
    LocalAtChannel channel;
    ByteBuffer payload;
    bool ok = commandWithParameter(command, args, payload) ? channel.send(payload.view())
                                                           : channel.sendText(command);
    return atAnswered(ok, command, "local", "zb at");
}

CommandOutcome RadioCommand::localAtQuery(CommandArgs& args) {
    char command[kWordSize];
    if (!args.getWord(command, sizeof command, false))
        return commandNotUnderstood("zb atq needs an AT command");
    LocalAtChannel channel;
    return atAnswered(channel.sendText(command), command, "local", "zb atq");
}

CommandOutcome RadioCommand::remoteAt(CommandArgs& args) {
    if (!targetIsSet()) {
        if (!chosenRecordWriter()) std::printf("- remote target unset\n");
        return radioFailed("zb rat", "no radio target is set for a remote AT command (-z or ztar)");
    }
    char command[kWordSize];
    if (!args.getWord(command, sizeof command, false)) {
        std::printf("- no cmd\n");
        return commandNotUnderstood(
            "zb rat needs an AT command, such as 'zb rat NI'; nothing sent");
    }
    RemoteAtChannel channel;
    ByteBuffer payload;
    if (!commandWithParameter(command, args, payload)) payload.appendString(command);
    return atAnswered(channel.send(payload.view()), command, "target", "zb rat");
}

// Each node is printed by onNode as its record arrives, before the count;
// under --json each node is a record and there is no count.
CommandOutcome RadioCommand::listNodes(CommandArgs&) {
    ApiFrameDispatcher& dispatcher = apiFrameDispatcher();
    RecordWriter* writer = chosenRecordWriter();
    nodeCount = 0;
    records = writer;
    dispatcher.listener = this;
    if (discoverNodes(1100) < 0) {
        if (!writer) std::printf("- list fault\n");
        return radioFailed("zb ls", "node discovery failed: the local radio module did not answer");
    }
    if (writer) return CommandOutcome::Done;
    std::printf("+ found %d\n", static_cast<int>(nodeCount));
    printLastFrame(dispatcher);
    return CommandOutcome::Done;
}

// The text goes to the target turbine as it is; its answer comes back through
// the text interface.
CommandOutcome RadioCommand::message(CommandArgs& args) {
    char text[kMessageSize];
    // A quoted text may hold blanks; otherwise the message is one word.
    if (!args.getString(text, sizeof text) || text[0] == 0)
        return commandNotUnderstood("zb msg needs a text");
    RecordWriter* writer = chosenRecordWriter();
    const ExchangeResult result = exchangeFrame(ByteView(text), kMessageTimeoutMs, 1);
    if (!result) return exchangeFailed(result, writer, "zb msg");
    if (writer) {
        writer->writeRecord({"zb msg",
                             targetTurbine,
                             {{"message", std::string(text)}, {"answer", result.text.line}}});
    } else {
        std::printf("+ %s\n", result.text.line.c_str());
    }
    return CommandOutcome::Done;
}

CommandOutcome RadioCommand::help(CommandArgs&) {
    std::printf(
        "& zb <cmd> :\n  at <cmd,param>, atq <cmd>, rat <cmd,param>, info, join, ls\n"
        "  & ztar <target> & zinfo\n  & zbat= zb at & zat= zb rat & zls= zb ls\n");
    return CommandOutcome::Done;
}

CommandOutcome RadioCommand::setTarget(CommandArgs& args) {
    char text[kTargetSize];
    RadioAddress address;
    if (!args.getWord(text, sizeof text, false))
        return commandNotUnderstood("ztar needs a radio address");
    if (isNodeNameText(text)) {
        // The name of a node, as zls prints it.
        const NamedNode node = findNodeNamed(text);
        if (!node.found)
            return radioFailed("ztar", std::string("ztar ") + text + ": " + node.reason);
        address = node.radio;
    } else if (!parseRadioAddress(text, address)) {
        return commandNotUnderstood(std::string("'") + text + "' is no radio address");
    }
    targetFrame().destination = address;
    noteRadioTargetGiven();
    if (RecordWriter* writer = chosenRecordWriter()) {
        writer->writeRecord({"ztar",
                             targetTurbine,
                             {{"ieee_address", radioAddressText(address)},
                              {"network_address", static_cast<int64_t>(address.networkValue)}}});
    } else {
        std::printf("+ target %04x\n", address.networkValue);
    }
    return CommandOutcome::Done;
}

CommandOutcome RadioCommand::chooseInterface(CommandArgs& args) {
    char letter = args.peek();
    if (letter == 0 || !selectInterface(letter))
        return commandNotUnderstood("intf needs s (framed packets) or a (text)");
    if (RecordWriter* writer = chosenRecordWriter()) {
        writer->writeRecord({"intf", targetTurbine, {{"interface", std::string(1, letter)}}});
    } else {
        std::printf("+ interface changed to %c\n", letter);
    }
    return CommandOutcome::Done;
}

CommandOutcome RadioCommand::nothing(CommandArgs&) {
    return CommandOutcome::Done;
}

std::vector<uint32_t> radioSubWords() {
    std::vector<uint32_t> words;
    for (const WordAction& entry : kSubWords) words.push_back(entry.word);
    return words;
}
