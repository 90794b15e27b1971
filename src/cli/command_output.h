#pragma once
#include <string_view>

#include "cli/record_writer.h"

// Where a command's results go.  A command decodes its answer once and hands
// over both renderings of it: the text it has always printed, and its record.
// Without --json (no writer) the text goes to standard output; with a writer
// the record goes to it and the text is left out.  No command chooses between
// the two itself.
void writeResult(RecordWriter* writer, const Record& record, std::string_view text);

// Lines that are no result of their own (progress dots, a table's header, a
// summary line the records do not need): standard output without --json,
// nothing with it.
void writeText(RecordWriter* writer, std::string_view text);

// The text form's own lines on standard error (the "-FAIL" line an older
// command prints before its reason): standard error without --json, nothing
// with it, where the failure record and the reason line say it.
void writeErrorText(RecordWriter* writer, std::string_view text);

// A failed command's record, for a writer; without one nothing, since the
// command's reason line on standard error says it already.
void writeFailure(RecordWriter* writer, const RecordFailure& failure);
