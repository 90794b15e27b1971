#pragma once

class RecordWriter;

#include <string_view>

// How one command went, worst last: the run's exit status summarises the
// worst outcome of its commands.
enum class CommandOutcome { Done, Failed, NotUnderstood };

// The worse of two outcomes.
constexpr CommandOutcome worseOutcome(CommandOutcome a, CommandOutcome b) {
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

// Writes "turbinectl: <reason>" as one line on standard error (standard
// output is flushed first so the two keep their order on a terminal) and
// returns Failed.
CommandOutcome commandFailed(std::string_view reason);

// The same line for a word or argument that was not understood; returns
// NotUnderstood.
CommandOutcome commandNotUnderstood(std::string_view reason);

// The outcome of a command once its output is where it should be: standard
// output is flushed, and a failed or short write (a full disk, /dev/full, a
// closed pipe) makes a Done command Failed with the reason
// "cannot write standard output: <why>" on standard error.  What could not be
// written is dropped, so the next command is judged on its own output.  After
// an interrupt nothing is said: the interrupt ends the run with its own status.
// With a record writer, a record it lost since the last check counts too.
CommandOutcome outputChecked(CommandOutcome outcome, RecordWriter* writer = nullptr);

// The same reason line at once, for a command that goes on writing (watch)
// and stops at the write that standard output refused with `error` (errno,
// 0 when unknown); the stream is cleared, so the check after the command
// finds nothing more to say.  Returns Failed.
CommandOutcome standardOutputLost(int error, RecordWriter* writer);
