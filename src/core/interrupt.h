#pragma once

// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (standard output
// was a pipe whose reader ended) end a run in order: the first one only marks
// the run as interrupted, so the exchange in progress ends, no further request
// goes out, the serial line gets its settings back and the traffic report is
// written.  A second SIGINT or SIGTERM ends the program at once; further
// SIGPIPEs and SIGHUPs change nothing.  A SIGHUP ignored at start stays ignored.

// Installs the handlers (without SA_RESTART, so a blocking read returns).
void installInterruptHandlers();

// The signal that interrupted the run, or 0.
int interruptSignal();
inline bool interrupted() {
    return interruptSignal() != 0;
}

// The exit status of an interrupted run: 128 + the signal number.
int interruptExitStatus();

// "SIGINT", "SIGTERM", "SIGHUP" or "SIGPIPE" for the signal that interrupted the run.
const char* interruptSignalName();

// Marks the run as interrupted by signal, as the handler does (tests), or
// with 0 clears the mark.
void setInterruptSignal(int signal);

// Sleeps ms milliseconds, or less when the run is interrupted meanwhile.
void interruptiblePause(int ms);
