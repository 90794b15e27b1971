#include "history/history_command.h"

#include <cstdio>
#include <cstdlib>

#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/csv_line.h"
#include "history/history_path.h"
#include "history/history_reader.h"
#include "history/history_records.h"
#include "history/history_request.h"
#include "history/history_row_stream.h"
#include "output/json_record_writer.h"
#include "protocol/session.h"

HistoryCommand historyCommand;

namespace {

// Where records go: the run's writer under --json, else one of the command's
// own for history --json.
struct HistoryOutput {
    HistoryRequest::Format format;
    RecordWriter* writer;

    void record(const Record& r) const { writer->writeRecord(r); }
    void line(const std::vector<std::string>& fields) const {
        std::fputs((csvLine(fields)).c_str(), stdout);
    }
};

constexpr size_t kCsvBlockBytes = 64 * 1024;

int64_t dayOf(int64_t seconds) {
    return seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
}

CommandOutcome exportDays(HistoryReader& reader, const HistoryRequest& request,
                          const HistoryOutput& out) {
    auto devices = reader.devices();
    if (!devices) return commandFailed(reader.reason());
    if (!request.query.device.empty()) {
        bool held = false;
        for (const std::string& device : *devices) held = held || device == request.query.device;
        if (!held)
            return commandFailed(reader.path() + " holds no rows of turbine " +
                                 request.query.device);
        *devices = {request.query.device};
    }
    if (out.format == HistoryRequest::Format::Csv) out.line(historyDayCsvHeader());
    const int64_t from = request.query.from == INT64_MIN ? INT64_MIN : dayOf(request.query.from);
    const int64_t to = request.query.to == INT64_MAX ? INT64_MAX : dayOf(request.query.to);
    for (const std::string& device : *devices) {
        const auto days = reader.dailyEnergy(device, from, to);
        if (!days) return commandFailed(reader.reason());
        for (const HistoryReader::DayEnergy& day : *days) {
            if (out.format == HistoryRequest::Format::Csv)
                out.line(historyDayCsvRow(device, day));
            else
                out.record(historyDayRecord(device, day));
        }
    }
    return CommandOutcome::Done;
}

// Read by the handler's own run.
constexpr WordEntry kHistoryWords[] = {
    {"history", nullptr,
     "[--history FILE] [--from T] [--to T] [--turbine N] [--fields F,G] [--daily] [--csv|--json]",
     "exports the production history: CSV under watch --csv's column names, or JSON lines; raw "
     "rows where kept (30 days), minute averages before; --daily the energy of each day; T is "
     "2026-12-31T10:00:00Z, 2026-12-31, now, or -30s, -15m, -2h, -7d"},
};

constexpr TableListing kHistoryListings[] = {{"history", 1, "", kHistoryWords}};

}  // namespace

std::span<const TableListing> HistoryCommand::listings() const {
    return kHistoryListings;
}

bool HistoryCommand::match(const char* word) {
    return findWord(kHistoryWords, word) != nullptr;
}

CommandOutcome HistoryCommand::run(const char*, CommandArgs& args, CommandContext& context) {
    Session& session = context.session;
    HistoryRequest request;
    // Under the run's --json the rows are records unless --csv says otherwise.
    if (session.writer) request.format = HistoryRequest::Format::Json;
    const std::string wrong =
        readHistoryRequest(args, session.link.clock().calendarSeconds(), request);
    if (!wrong.empty()) return commandNotUnderstood(wrong);

    std::string path = request.file;
    if (path.empty())
        path = productionHistoryPath(std::getenv("STATE_DIRECTORY"), std::getenv("XDG_STATE_HOME"),
                                     std::getenv("HOME"));
    if (path.empty())
        return commandFailed("history has no default file without HOME: name one with --history");
    HistoryReader::Opening opening = HistoryReader::open(path);
    if (!opening.reader) return commandFailed(opening.reason);
    HistoryReader& reader = *opening.reader;

    JsonRecordWriter ownWriter(stdout);
    const HistoryOutput out{request.format, session.writer ? session.writer : &ownWriter};
    if (request.daily) {
        const CommandOutcome outcome = exportDays(reader, request, out);
        return outcome == CommandOutcome::Done ? outputChecked(outcome, out.writer) : outcome;
    }
    HistoryRowStream::Opening rows = HistoryRowStream::open(reader, request.query);
    if (!rows.stream) return commandFailed(rows.fault);
    HistoryRowStream& stream = *rows.stream;
    const bool csv = out.format == HistoryRequest::Format::Csv;
    if (csv) out.line(historyCsvHeader(stream.columns()));
    HistoryRowStream::Row row;
    // CSV lines go out in blocks of about 64 KiB: a month of rounds is a
    // quarter of a million lines.
    std::string block;
    while (stream.next(row)) {
        if (!csv) {
            out.record(historyRowRecord(stream.columns(), row));
            continue;
        }
        appendHistoryCsvRow(block, row);
        if (block.size() >= kCsvBlockBytes) {
            std::fwrite(block.data(), 1, block.size(), stdout);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), stdout);
    // The rows before a failed statement are out already; the run fails.
    if (!stream.fault().empty()) return commandFailed(stream.fault());
    return outputChecked(CommandOutcome::Done, out.writer);
}
