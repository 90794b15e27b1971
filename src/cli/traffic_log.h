#pragma once

// Where -lf appends the exit report.
constexpr const char* kTrafficLogPath = "/var/tmp/zb.log";

// Appends text to the file at path, creating it (mode 0644) when missing and
// never truncating it.  A symbolic link at path is refused, so nobody can
// point the shared log at another file.  False when nothing could be written.
bool appendToLog(const char* path, const char* text);
