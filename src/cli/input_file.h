#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>

// Scripts and setpoint configuration files are read to their end, so only a
// regular file of bounded size is taken: /dev/zero or a FIFO would never end,
// and a real script or configuration file is a few kilobytes.  1 MiB leaves
// room for any of them while a read of that much still ends in moments.
constexpr off_t kInputFileMaxBytes = 1 << 20;

struct InputFile {
    enum class Outcome { Opened, Unopened, NotRegular, TooLarge };

    Outcome outcome = Outcome::Unopened;
    FILE* file = nullptr;  // open for reading when Opened; the caller closes it
    int error = 0;         // the system's error number when Unopened
    mode_t mode = 0;       // the file's type when NotRegular
    off_t size = 0;        // the file's size when TooLarge
    off_t limit = 0;       // the largest size the caller takes
};

// Opens the file for reading without ever waiting (a FIFO with no writer
// would hold a plain open), then refuses anything but a regular file of at
// most maxBytes (a firmware image may be larger than a script).
InputFile openInputFile(const char* path, off_t maxBytes = kInputFileMaxBytes);

// Why the file was refused, naming what (a "script", a "setpoint file"), the
// path and the reason; empty for Opened.
std::string refusedInputFileReason(const char* what, const char* path, const InputFile& refused);

// The same reason as one line on standard error; nothing for Opened.
void reportRefusedInputFile(const char* what, const char* path, const InputFile& refused);
