#pragma once

// Where -lf appends the exit report.
constexpr const char* kTrafficLogPath = "/var/tmp/zb.log";

// Appends text to the file at path, creating it (mode 0644) when missing and
// never truncating it.  Only a regular file takes the text: a symbolic link
// is refused, so nobody can point the shared log at another file, and so is a
// FIFO or device, which would hold the program at the end of its run.  False
// when nothing could be written; the reason is then on standard error, as
// one line naming the path.
bool appendToLog(const char* path, const char* text);
