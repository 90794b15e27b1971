#pragma once

#include "core/record.h"

// Where a command's record goes.  Under --json the program entry chooses a
// writer of JSON lines (output/json_record_writer.h); without it there is no
// writer and every command prints its own text, as it always has.
class RecordWriter {
  public:
    virtual ~RecordWriter() = default;
    // The record of a command that got its answer.
    virtual void writeRecord(const Record& record) = 0;
    // A command that failed; its reason line on standard error is written by
    // the command as before, this is the same reason as a record.
    virtual void writeFailure(const RecordFailure& failure) = 0;

    // Whether a record since the last call was lost: it could not be encoded
    // (the writer said so on standard error) or not written (error: the
    // system's reason).  Asking clears it.  The interpreter asks after every
    // command, so a command whose record never arrived does not count as done.
    struct LostOutput {
        bool lost = false;
        int error = 0;
    };
    virtual LostOutput takeLostOutput() { return {}; }
};
