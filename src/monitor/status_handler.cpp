#include "monitor/status_handler.h"

#include "cli/command_args.h"
#include "cli/command_output.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "monitor/deci_line.h"
#include "monitor/status_record_values.h"
#include "monitor/status_views.h"
#include "protocol/inverter_request.h"
#include "protocol/packet_interfaces.h"
#include "protocol/transaction.h"

StatusHandler statusHandler;

namespace {

constexpr uint16_t kStatusRequestCode = 0x0500;
// Status polling keeps its own attempt count so a data-collection script gets
// the same persistence whatever the retry setting of the session.
constexpr uint32_t kStatusAttempts = 4;

constexpr uint32_t kStat = commandWord("stat");
constexpr uint32_t kMsta = commandWord("msta");
constexpr uint32_t kDsta = commandWord("dsta");

// Read by the handler's own run, as are the view letters after stat
// (monitor/status_views.h).
constexpr WordEntry kStatusWords[] = {
    {"stat", nullptr, "", "status summary line (also for a letter not listed here)"},
    {"msta", nullptr, "", "the +OK, line, as stat m"},
    {"dsta", nullptr, "[level [names]]",
     "the DECI: line; level 1 (all) to 4; names not 0 adds name="},
};
constexpr WordEntry kViewLetters[] = {
    {"a", nullptr, "", "every field of the status record: offset, name, value, hex"},
    {"e", nullptr, "", "events and state"},
    {"g", nullptr, "", "grid voltages and frequencies, grid bits"},
    {"m", nullptr, "", "the +OK, line: address and record in hex"},
    {"t", nullptr, "", "short line with the record length"},
    {"v", nullptr, "", "every 16-bit value of the record"},
    {"x", nullptr, "", "hex dump of the record"},
};

constexpr TableListing kStatusListings[] = {
    {"stat", 1, "", std::span(kStatusWords).first<1>()},
    {"stat", 2, "stat", kViewLetters},
    {"stat", 3, "", std::span(kStatusWords).subspan<1>()},
};

}  // namespace

ExchangeResult requestStatus(Session& session, const Target& target) {
    InverterRequest statusRequest;
    statusRequest.setHeader(kStatusRequestCode, kServiceApplication, session.sequence.take(), 0);
    const Target polled = target.withPolicy(target.policy.withAttempts(kStatusAttempts));
    // Inverter 0 is whoever sits behind the module: a named turbine's status
    // must come from that turbine.
    return fromTurbine(runTransaction(session, polled, statusRequest), target.turbine);
}

std::span<const TableListing> StatusHandler::listings() const {
    return kStatusListings;
}

bool StatusHandler::match(const char* word) {
    return findWord(kStatusWords, word) != nullptr;
}

CommandOutcome StatusHandler::run(const char* word, CommandArgs& args, CommandContext& context) {
    const uint32_t w = commandWord(word);

    // Arguments are read before the exchange; a missing or malformed level
    // means level 1, a missing names switch means no names.
    char view = 0;
    int32_t level = 1;
    int32_t names = 0;
    if (w == kStat) {
        view = args.peek();
    } else if (w == kMsta) {
        view = 'm';
    } else if (args.getInt(level)) {
        if (!args.getInt(names)) names = 0;
    } else {
        level = 1;
    }

    // Under --json every view letter and level gives the same record: all
    // the fields, once, with their units, named by the command's four
    // letters ("status" is "stat").
    RecordWriter* writer = context.session.writer;
    const char* command = w == kStat ? "stat" : w == kMsta ? "msta" : "dsta";
    const ExchangeResult result = requestStatus(context.session, context.target);
    if (!result) return exchangeFailed(result, writer, command);
    const InverterReply reply = result.reply.view();
    writeResult(writer, statusRecord(command, reply),
                w == kDsta ? deciLineText(reply, level, names != 0) : statusViewText(view, reply));
    return CommandOutcome::Done;
}
