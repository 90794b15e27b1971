#include "monitor/inverter_control_handler.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/byte_reader.h"
#include "core/interrupt.h"
#include "core/text_format.h"
#include "core/utc_time_text.h"
#include "link/link.h"
#include "monitor/inverter_clock_forms.h"
#include "monitor/inverter_records.h"
#include "protocol/exchange_result.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/request_catalogue.h"
#include "protocol/session.h"
#include "site/turbine_modules.h"

InverterControlHandler inverterControlHandler;

namespace {

void fail(const char* text) {
    std::fprintf(stderr, "-FAIL: %s\n", text);
}

// The "-FAIL" line the command has always printed for a word it cannot take,
// then the reason naming the value and what the word takes.
CommandOutcome refuse(const char* text, const std::string& reason) {
    fail(text);
    return commandNotUnderstood(reason);
}

// The "-FAIL" line the command has always printed, then why the request
// failed.  The "-FAIL" line is text for a person: under --json it is left
// off, and the reason goes out as the failure record and on standard error
// as a "turbinectl: " line.
CommandOutcome fail(const char* text, const ExchangeResult& result, RecordWriter* writer,
                    const char* command) {
    writeErrorText(writer, formatText("-FAIL: %s\n", text));
    return exchangeFailed(result, writer, command);
}

CommandOutcome done() {
    return CommandOutcome::Done;
}

// The answer's record and its text, rendered from the same decoded answer.
CommandOutcome answered(CommandContext& context, const Record& record, std::string_view text) {
    writeResult(context.session.writer, record, text);
    return done();
}

int32_t intOr(CommandArgs& args, int32_t fallback) {
    int32_t value = 0;
    return args.getInt(value) ? value : fallback;
}

// ---- top-level words ------------------------------------------------------

// The text form prints nothing; the record names the new target.
CommandOutcome targetCommand(CommandContext& context, CommandArgs& args) {
    int32_t turbine = 0;
    if (!args.getInt(turbine)) {
        const std::string stays = std::to_string(context.target.turbine);
        return refuse("no turbine",
                      "turb needs a turbine number (0 to 16777215); the target stays " + stays);
    }
    if (!setTargetTurbine(context, turbine)) return CommandOutcome::NotUnderstood;
    return answered(context, {"turb", context.target.turbine, {}}, "");
}

// Level 0 only forgets the security state here; the inverter keeps whatever
// level it granted until it is asked for another.
CommandOutcome securityCommand(CommandContext& context, CommandArgs& args) {
    const int32_t level = intOr(args, 0);
    RecordWriter* writer = context.session.writer;
    constexpr const char* kCommand = "secu";
    const auto granted = [&](uint32_t turbine) {
        return Record{kCommand, turbine, {{"security_level", static_cast<int64_t>(level)}}};
    };
    if (level == 0) {
        context.session.security = SecurityState{};
        return answered(context, granted(context.target.turbine), " - security off\n");
    }
    const ExchangeResult result =
        setSecurityLevel(context.session, context.target, static_cast<uint32_t>(level));
    if (!result) return fail("error setting security level", result, writer, kCommand);
    return answered(context, granted(result.reply.address),
                    formatText(" - security at level %d\n", level));
}

CommandOutcome siteKeyCommand(CommandContext& context, CommandArgs& args) {
    char word[32];
    if (!args.getWord(word, sizeof word, false)) {
        return refuse("no param",
                      "key needs 'reset' (the site key reset is all it does); nothing sent");
    }
    if (word[0] != 'r') {
        return refuse("?huh", std::string("key does not take '") + word +
                                  "': 'reset' (or any word beginning with r) resets the site "
                                  "key; nothing sent");
    }
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result = resetSiteKey(context.session, context.target);
    if (!result) return fail("reseting site key", result, writer, "key");
    return answered(context, {"key", result.reply.address, {}}, "+ok\n");
}

// "+" or "1" enables; anything else, also nothing, disables.
CommandOutcome enableCommand(CommandContext& context, CommandArgs& args) {
    const char c = args.peek();
    const bool enable = c == '+' || c == '1';
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result = enableTurbine(context.session, context.target, enable);
    if (!result) return fail("unable to control turbine", result, writer, "ena");
    return answered(context, {"ena", result.reply.address, {{"enabled", enable}}}, "+ok\n");
}

// ---- inv sub-words ----------------------------------------------------------

// The information record, decoded once; each word renders its text and its
// record from it.
struct InfoForm {
    std::string (*text)(const InverterInfo&);
    Record (*record)(const char*, uint32_t, const InverterInfo&);
};

CommandOutcome withInfo(CommandContext& context, const char* command, const InfoForm& form) {
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result = readInverterInfo(context.session, context.target);
    if (!result) return fail("error retrieving event", result, writer, command);
    const InverterInfo info = decodeInverterInfo(result.reply.payload());
    return answered(context, form.record(command, result.reply.address, info), form.text(info));
}

template <VersionForm which>
InfoForm versionForm() {
    return {[](const InverterInfo& info) { return versionsText(info, which); },
            [](const char* command, uint32_t turbine, const InverterInfo& info) {
                return inverterVersionsRecord(command, turbine, info, which);
            }};
}

CommandOutcome infoRecord(CommandContext& context, CommandArgs&) {
    return withInfo(context, "inv cfg", {infoText, inverterInfoRecord});
}
CommandOutcome setpointChecksum(CommandContext& context, CommandArgs&) {
    return withInfo(context, "inv crc", {setpointChecksumText, setpointChecksumRecord});
}
CommandOutcome bothVersions(CommandContext& context, CommandArgs&) {
    return withInfo(context, "inv ver", versionForm<VersionForm::ApplicationAndBootloader>());
}
CommandOutcome applicationVersion(CommandContext& context, CommandArgs&) {
    return withInfo(context, "inv aver", versionForm<VersionForm::Application>());
}
CommandOutcome bootloaderVersion(CommandContext& context, CommandArgs&) {
    return withInfo(context, "inv bver", versionForm<VersionForm::Bootloader>());
}

// The host's clock is read once, so the text's delta and the record's agree.
CommandOutcome withClock(CommandContext& context, const char* command,
                         std::string (*text)(uint32_t seconds, int64_t hostSeconds)) {
    RecordWriter* writer = context.session.writer;
    uint32_t seconds = 0;
    const ExchangeResult result = readInverterTime(context.session, context.target, seconds);
    if (!result) return fail("unable to read time", result, writer, command);
    const int64_t hostSeconds = context.session.link.clock().calendarSeconds();
    return answered(context,
                    inverterClockRecord(command, result.reply.address, seconds, hostSeconds),
                    text(seconds, hostSeconds));
}

CommandOutcome clockDate(CommandContext& context, CommandArgs&) {
    return withClock(context, "inv time",
                     [](uint32_t seconds, int64_t) { return inverterTimeText(seconds); });
}
CommandOutcome clockRaw(CommandContext& context, CommandArgs&) {
    return withClock(context, "inv mtime",
                     [](uint32_t seconds, int64_t) { return inverterRawTimeText(seconds); });
}
// The clock is taken as unsigned, so a clock past 2^31 s gives a large
// positive delta rather than a wrap-around.
CommandOutcome clockDelta(CommandContext& context, CommandArgs&) {
    return withClock(context, "inv dt", [](uint32_t seconds, int64_t hostSeconds) {
        return clockDeltaText(static_cast<int64_t>(seconds) - hostSeconds);
    });
}

// The record of a set word: what was sent, and what the inverter said back
// where its answer says anything.
Record settingRecord(const char* command, const ExchangeResult& result, NamedValues fields) {
    return Record{command, result.reply.address, std::move(fields)};
}

// A stamp has a date only below 2^31 s, as the inverter's records have.
RecordValue stampDate(int32_t seconds) {
    if (seconds < 0) return nullptr;
    return isoUtcText(seconds);
}

CommandOutcome setClock(CommandContext& context, CommandArgs& args) {
    int32_t seconds = 0;
    if (!args.getInt(seconds)) return commandNotUnderstood("inv sdt needs the time in seconds");
    RecordWriter* writer = context.session.writer;
    constexpr const char* kCommand = "inv sdt";
    const ExchangeResult result = setInverterTime(context.session, context.target, seconds);
    if (!result) return exchangeFailed(result, writer, kCommand);
    return answered(context,
                    settingRecord(kCommand, result,
                                  {{"time_utc", stampDate(seconds)},
                                   {"time_s", static_cast<int64_t>(seconds)}}),
                    formatText("+ set timestamp %d\n", seconds));
}

// A data-log answer, decoded once into `Decoded`; the word's text form and
// its record are rendered from it.
template <typename Decoded>
struct DayDataForm {
    Decoded (*decode)(const ByteView&);
    std::string (*text)(const Decoded&);
    Record (*record)(const char*, uint32_t, const Decoded&);
};

template <typename Decoded>
CommandOutcome withDayData(CommandContext& context, const char* command,
                           const ExchangeResult& result, const DayDataForm<Decoded>& form) {
    if (!result) return fail("error retrieving day data", result, context.session.writer, command);
    const Decoded decoded = form.decode(result.reply.payload());
    return answered(context, form.record(command, result.reply.address, decoded),
                    form.text(decoded));
}

constexpr DayDataForm<LoggedData> kLoggedData = {decodeLoggedData, loggedDataText,
                                                 loggedDataRecord};
constexpr DayDataForm<LoggedData> kLoggedDataLine = {decodeLoggedData, loggedDataLineText,
                                                     loggedDataRecord};

CommandOutcome dayRecord(CommandContext& context, CommandArgs& args) {
    return withDayData(context, "inv dlog",
                       readDayRecord(context.session, context.target, intOr(args, 0)), kLoggedData);
}
CommandOutcome dayRecordLine(CommandContext& context, CommandArgs& args) {
    return withDayData(context, "inv ddm",
                       readDayRecord(context.session, context.target, intOr(args, 0)),
                       kLoggedDataLine);
}
CommandOutcome dataLogRecord(CommandContext& context, CommandArgs& args) {
    return withDayData(context, "inv dlrn",
                       readDataLogRecord(context.session, context.target, intOr(args, 0)),
                       kLoggedData);
}
CommandOutcome dataLogInfo(CommandContext& context, CommandArgs&) {
    return withDayData(
        context, "inv dptr", readDataLogInfo(context.session, context.target),
        DayDataForm<DataLogInfo>{decodeDataLogInfo, dataLogInfoText, dataLogInfoRecord});
}
CommandOutcome dataLogTime(CommandContext& context, CommandArgs&) {
    return withDayData(
        context, "inv dts", readDataLogInfo(context.session, context.target),
        DayDataForm<DataLogInfo>{decodeDataLogInfo, dataLogTimeText, dataLogTimeRecord});
}
CommandOutcome dataCounts(CommandContext& context, CommandArgs&) {
    return withDayData(
        context, "inv dpc", readDataCounts(context.session, context.target),
        DayDataForm<std::vector<uint16_t>>{decodeCountList, countListText, countListRecord});
}

// Events i to j, one request each and nothing else; j 0 means i alone, i
// above j reads nothing.  The index goes out as 16 bits, so a range reaching
// past 65535 would ask for the same events again and again: it is refused.
// An event that gets no answer is reported and the range goes on to the next
// (one lost answer on a poor link must not cost the rest); after
// kUnansweredInARow unanswered events in a row, each already retried, the
// inverter is gone or past the end of its log, and asking on would cost a
// full time-out per event for the rest of the range.
constexpr int kUnansweredInARow = 3;
constexpr int64_t kHighestEventIndex = 0xFFFF;

bool nothingCameBack(const ExchangeResult& result) {
    return result.status == ExchangeStatus::NoAnswer ||
           result.status == ExchangeStatus::DeliveryFailed ||
           result.status == ExchangeStatus::NotConnected;
}

CommandOutcome singleEvents(CommandContext& context, CommandArgs& args) {
    const int32_t first = intOr(args, 0);
    int64_t last = intOr(args, 0);
    if (first == 0) {
        return refuse("no event count value or range given",
                      "inv event needs an event number or a range, such as 'inv event 3' or "
                      "'inv event 3,5'; nothing sent");
    }
    if (last == 0) last = first;
    if (first > last) return done();
    if (last > kHighestEventIndex) {
        return commandNotUnderstood("inv event " + std::to_string(first) + "," +
                                    std::to_string(last) + " refused: event " +
                                    std::to_string(last) +
                                    " lies beyond the 16-bit event index (at most 65535); "
                                    "nothing sent");
    }
    RecordWriter* writer = context.session.writer;
    constexpr const char* kCommand = "inv event";
    CommandOutcome outcome = done();
    int unansweredInARow = 0;
    for (int64_t k = first; k <= last; ++k) {
        const ExchangeResult result =
            readEvent(context.session, context.target, static_cast<int32_t>(k));
        if (result) {
            unansweredInARow = 0;
            const SingleEvent event = decodeSingleEvent(result.reply.payload());
            answered(context, singleEventRecord(kCommand, result.reply.address, event),
                     singleEventText(event));
            continue;
        }
        const std::string why = exchangeFailureReason(result);
        // An interrupted run is reported once for the whole run.
        if (why.empty() || interrupted()) return CommandOutcome::Failed;
        const std::string reason = "event " + std::to_string(k) + " not read: " + why;
        writeFailure(writer, {kCommand, result.turbine, reason});
        writeErrorText(writer, "-FAIL: error retrieving event\n");
        outcome = commandFailed(reason);
        unansweredInARow = nothingCameBack(result) ? unansweredInARow + 1 : 0;
        if (unansweredInARow == kUnansweredInARow && k < last) {
            return commandFailed("events " + std::to_string(k - kUnansweredInARow + 1) + " to " +
                                 std::to_string(k) + " of turbine " +
                                 std::to_string(context.target.turbine) +
                                 " got no answer in a row; events " + std::to_string(k + 1) +
                                 " to " + std::to_string(last) + " are not read");
        }
    }
    return outcome;
}

// The inverter's event list holds at most this many entries.
constexpr int32_t kMaxEventsPerList = 5;

CommandOutcome eventRange(CommandContext& context, CommandArgs& args, bool lineForm) {
    RecordWriter* writer = context.session.writer;
    const char* command = lineForm ? "inv em" : "inv erange";
    const int32_t count = intOr(args, 0);
    const int32_t offset = intOr(args, -1);
    if (count < 0 || count > kMaxEventsPerList) {
        return refuse(
            count < 0 ? "no event count given" : "total number of events should not exceed 5",
            std::string(command) + " " + std::to_string(count) +
                " refused: an event list holds 0 to 5 events; nothing sent");
    }
    const ExchangeResult result = readEvents(context.session, context.target, count,
                                             offset < 0 ? 0u : static_cast<uint32_t>(offset));
    if (!result) return fail("error retrieving events", result, writer, command);
    const EventList list = decodeEventList(result.reply.payload());
    return answered(context, eventListRecord(command, result.reply.address, list),
                    eventListText(list, lineForm));
}
CommandOutcome eventRangeReadable(CommandContext& context, CommandArgs& args) {
    return eventRange(context, args, false);
}
CommandOutcome eventRangeLine(CommandContext& context, CommandArgs& args) {
    return eventRange(context, args, true);
}

// The reply's first word is the lock state the inverter now reports.
CommandOutcome turbineLock(CommandContext& context, CommandArgs& args) {
    const int32_t value = intOr(args, 0);
    RecordWriter* writer = context.session.writer;
    constexpr const char* kCommand = "inv lock";
    const ExchangeResult result = setTurbineLock(context.session, context.target, value);
    if (!result) return fail("error setting turbine lock\n", result, writer, kCommand);
    ByteReader reader(result.reply.payload());
    const RecordField reported = readField(reader, 2);
    std::string text = formatText("+ set turbine lock %d-> ", value);
    appendField(text, "%d", reported);
    text += "\n";
    return answered(
        context,
        settingRecord(
            kCommand, result,
            {{"lock_value", static_cast<int64_t>(value)},
             {"lock_state", reported.present ? RecordValue(static_cast<int64_t>(reported.value))
                                             : RecordValue(nullptr)}}),
        text);
}

// Reply: w0 (index of the first value), one word not shown, then the values.
CommandOutcome icsValues(CommandContext& context, CommandArgs& args) {
    int32_t first = 0;
    if (!args.getInt(first)) return commandNotUnderstood("inv ics needs the first index");
    const int32_t count = intOr(args, 1);
    RecordWriter* writer = context.session.writer;
    constexpr const char* kCommand = "inv ics";
    const ExchangeResult result =
        readIcs(context.session, context.target, first, static_cast<uint32_t>(count));
    if (!result) return exchangeFailed(result, writer, kCommand);
    const ByteView payload = result.reply.payload();
    if (payload.length < 2) {
        writeText(writer, "- no data\n");
        return exchangeFailed(tooShort(result, 2), writer, kCommand);
    }
    const IcsValues ics = decodeIcsValues(payload);
    return answered(context, icsRecord(kCommand, result.reply.address, ics), icsValuesText(ics));
}

// The answer confirms the set value; it carries nothing to show.  `form`
// shows the value that was set.
CommandOutcome setValue(CommandContext& context, CommandArgs& args, int field, const char* word,
                        std::string (*form)(int32_t value)) {
    int32_t value = 0;
    if (!args.getInt(value)) {
        return commandNotUnderstood(std::string("inv ") + word + " needs a value");
    }
    RecordWriter* writer = context.session.writer;
    const std::string command = std::string("inv ") + word;
    const ExchangeResult result = setControlValue(context.session, context.target, field, value);
    if (!result) return exchangeFailed(result, writer, command.c_str());
    return answered(
        context, settingRecord(command.c_str(), result, {{"value", static_cast<int64_t>(value)}}),
        form(value));
}

CommandOutcome powerValue(CommandContext& context, CommandArgs& args) {
    return setValue(context, args, 1, "power",
                    [](int32_t value) { return formatText("+ power at %d\n", value); });
}

CommandOutcome rpmValue(CommandContext& context, CommandArgs& args) {
    return setValue(context, args, 2, "rpm",
                    [](int32_t value) { return formatText("+ rpm at %d\n", value); });
}

// The failure line has always gone to standard output; under --json it is
// left off there, which carries only the failure object.
CommandOutcome withRipple(CommandContext& context, const char* command,
                          std::string (*text)(const VinRipple&)) {
    RecordWriter* writer = context.session.writer;
    const ExchangeResult result = readVinRipple(context.session, context.target);
    if (!result) {
        writeText(writer, "error retrieving VIN ripple\n");
        return exchangeFailed(result, writer, command);
    }
    const VinRipple decoded = decodeVinRipple(result.reply.payload());
    return answered(context, rippleRecord(command, result.reply.address, decoded), text(decoded));
}
CommandOutcome ripple(CommandContext& context, CommandArgs&) {
    return withRipple(context, "inv ripple", rippleText);
}
CommandOutcome rippleLine(CommandContext& context, CommandArgs&) {
    return withRipple(context, "inv ripm", rippleLineText);
}

// The number is required: without it there is no stall state to send.
CommandOutcome stall(CommandContext& context, CommandArgs& args) {
    int32_t value = 0;
    if (!args.getInt(value)) return commandNotUnderstood("inv stall needs 0 or 1");
    RecordWriter* writer = context.session.writer;
    constexpr const char* kCommand = "inv stall";
    const ExchangeResult result = setStall(context.session, context.target, value);
    if (!result) return fail("error setting stall\n", result, writer, kCommand);
    return answered(
        context,
        settingRecord(kCommand, result,
                      {{"value", static_cast<int64_t>(value)}, {"stalled", value == 0}}),
        formatText("+ set %sstall\n", value != 0 ? "no" : ""));
}

CommandOutcome help(CommandContext&, CommandArgs&) {
    std::printf(
        "& inv <cmd>\n  event <i,j>, erange <n,off>, erng, \n  ics <n>, time, mtime, dt, \n  power "
        "<v>, pow, rpm <v>, tsr <v.vv>\n");
    return done();
}

// "tsr" has always sent the power set value; no word sends the third set value.
constexpr WordEntry kInvSubWords[] = {
    {"cfg", infoRecord, "", "information record: versions, device key, setpoint table CRCs"},
    {"crc", setpointChecksum, "", "setpoint checksum (XOR of the first six table CRCs)"},
    {"ver", bothVersions, "", "application and bootloader versions"},
    {"aver", applicationVersion, "", "application version"},
    {"bver", bootloaderVersion, "", "bootloader version"},
    {"time", clockDate, "", "inverter clock as a UTC date"},
    {"mtime", clockRaw, "", "inverter clock in seconds"},
    {"dt", clockDelta, "", "inverter clock minus this computer's clock"},
    {"sdt", setClock, "<seconds>", "sets the inverter clock"},
    {"dlog", dayRecord, "[n]", "day record n (0), verbose form"},
    {"ddm", dayRecordLine, "[n]", "day record n (0), line form"},
    {"dlrn", dataLogRecord, "[n]", "data-log record n (0), verbose form"},
    {"dptr", dataLogInfo, "", "data-log descriptor"},
    {"dts", dataLogTime, "", "time of the data-log descriptor"},
    {"dpc", dataCounts, "", "data count list"},
    {"event", singleEvents, "<i> [j]", "events i to j (i alone without j), one line each"},
    {"erange", eventRangeReadable, "[count] [offset]", "event list of up to 5 events, readable"},
    {"erng", eventRangeReadable, "[count] [offset]", "the same as inv erange"},
    {"em", eventRangeLine, "[count] [offset]", "event list of up to 5 events, line form"},
    {"emac", eventRangeLine, "[count] [offset]", "the same as inv em"},
    {"lock", turbineLock, "[v]", "sets the turbine lock to v (0) and shows the state"},
    {"ics", icsValues, "<a> [b]", "b ICS values (1) from index a"},
    {"power", powerValue, "<v>", "power set value"},
    {"pow", powerValue, "<v>", "the same as inv power"},
    {"tsr", powerValue, "<v>", "the same as inv power (sends the power set value)"},
    {"rpm", rpmValue, "<v>", "rpm set value"},
    {"ripple", ripple, "", "input voltage ripple record"},
    {"ripm", rippleLine, "", "input voltage ripple record, line form"},
    {"stall", stall, "<v>", "v 0 sets stall, any other v nostall"},
    {"help", help, "", "the short help of inv"},
};

// A missing or unknown sub-word is not understood.
CommandOutcome inverterCommand(CommandContext& context, CommandArgs& args) {
    char sub[32];
    if (!args.getWord(sub, sizeof sub, false)) {
        return commandNotUnderstood("inv needs a sub-command (try 'help inv')");
    }
    if (const WordEntry* entry = findWord(kInvSubWords, sub)) return entry->run(context, args);
    return commandNotUnderstood(std::string("unknown command 'inv ") + sub + "' (try 'help inv')");
}

constexpr WordEntry kWords[] = {
    {"inv", inverterCommand},
    {"turb", targetCommand, "<n>", "target turbine n, 0 to 16777215"},
    {"secu", securityCommand, "[n]",
     "asks for security level n; none or 0 forgets the security state"},
    {"key", siteKeyCommand, "reset", "resets the site key (any word beginning with r)"},
    {"ena", enableCommand, "[+|1]",
     "+ or 1 enables the turbine; anything else, or nothing, disables it"},
    {"enable", enableCommand, "[+|1]", "the same as ena"},
};

constexpr TableListing kInvListings[] = {
    {"inv", 1, "inv", kInvSubWords},
    {"inv", 2, "", kWords},
};

}  // namespace

std::span<const TableListing> InverterControlHandler::listings() const {
    return kInvListings;
}

bool InverterControlHandler::match(const char* word) {
    return findWord(kWords, word) != nullptr;
}

CommandOutcome InverterControlHandler::run(const char* word, CommandArgs& args,
                                           CommandContext& context) {
    const WordEntry* entry = findWord(kWords, word);
    if (!entry) return CommandOutcome::NotUnderstood;
    return entry->run(context, args);
}
