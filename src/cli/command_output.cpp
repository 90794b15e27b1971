#include "cli/command_output.h"

#include <cstdio>

void writeResult(RecordWriter* writer, const Record& record, std::string_view text) {
    if (writer) {
        writer->writeRecord(record);
        return;
    }
    writeText(writer, text);
}

void writeText(RecordWriter* writer, std::string_view text) {
    if (writer || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void writeErrorText(RecordWriter* writer, std::string_view text) {
    if (writer || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void writeFailure(RecordWriter* writer, const RecordFailure& failure) {
    if (writer) writer->writeFailure(failure);
}
