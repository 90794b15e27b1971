#include "cli/command_outcome.h"

#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/record_writer.h"
#include "core/interrupt.h"

namespace {

void writeReason(std::string_view reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "turbinectl: %.*s\n", static_cast<int>(reason.size()), reason.data());
}

}  // namespace

CommandOutcome commandFailed(std::string_view reason) {
    writeReason(reason);
    return CommandOutcome::Failed;
}

CommandOutcome commandNotUnderstood(std::string_view reason) {
    writeReason(reason);
    return CommandOutcome::NotUnderstood;
}

CommandOutcome outputChecked(CommandOutcome outcome, RecordWriter* writer) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    const bool streamFailed = !flushed || std::ferror(stdout);
    const RecordWriter::LostOutput lost =
        writer ? writer->takeLostOutput() : RecordWriter::LostOutput();
    if (!streamFailed && !lost.lost) return outcome;
    // Nothing that could not be written is kept for a later command.
    __fpurge(stdout);
    std::clearerr(stdout);
    if (interrupted()) return outcome;
    // A record that could not be encoded was said already by the writer.
    if (!streamFailed && lost.error == 0) return worseOutcome(outcome, CommandOutcome::Failed);
    // The error mark may come from a write inside the command, whose errno is
    // gone by now; the record writer keeps the reason of its own writes.
    return worseOutcome(outcome, standardOutputLost(error != 0 ? error : lost.error, writer));
}

CommandOutcome standardOutputLost(int error, RecordWriter* writer) {
    __fpurge(stdout);
    std::clearerr(stdout);
    if (writer) {
        const RecordWriter::LostOutput lost = writer->takeLostOutput();
        if (error == 0) error = lost.error;
    }
    if (interrupted()) return CommandOutcome::Failed;
    std::string reason = "cannot write standard output";
    if (error != 0) reason += std::string(": ") + std::strerror(error);
    return commandFailed(reason);
}
