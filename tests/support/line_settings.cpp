/*
 * Reads and compares the settings of serial lines.
 */
#include "support/line_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

bool lineSettings(const std::string& path, termios& settings) {
    // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the line from becoming
    // the controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool ok = tcgetattr(fd, &settings) == 0;
    close(fd);
    return ok;
}

bool sameSettings(const termios& a, const termios& b) {
    // Compared field by field, since padding in the struct could differ.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
