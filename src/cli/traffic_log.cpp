#include "cli/traffic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

bool appendToLog(const char* path, const char* text) {
    if (!path || !text) return false;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t length = std::strlen(text);
    // One write of a short line: with O_APPEND it lands whole at the end even
    // when several runs share the log.
    ssize_t written = ::write(fd, text, length);
    ::close(fd);
    return written == static_cast<ssize_t>(length);
}
