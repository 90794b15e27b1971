#include "cli/traffic_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/file_kind.h"
#include "core/text_format.h"

namespace {

void reportLost(const char* path, const char* why) {
    std::fprintf(stderr, "turbinectl: %s %s: the traffic report is not written\n", path, why);
}

// The open failed: a path that is there but not a regular file is named by its
// kind (a symbolic link fails with ELOOP, a FIFO nobody reads with ENXIO),
// anything else by the system's text.
void reportUnopened(const char* path, int error) {
    struct stat info {};
    char why[160];
    if (::lstat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        std::snprintf(why, sizeof why, "is %s, not a regular file", fileKindName(info.st_mode));
    } else {
        std::snprintf(why, sizeof why, "cannot be opened (%s)", std::strerror(error));
    }
    reportLost(path, why);
}

}  // namespace

std::string trafficReportLine(const TrafficFigures& f) {
    return formatText("+zb=%d,%d;%d,%d,%d;%d,%d\n", static_cast<int>(f.txStatuses),
                      static_cast<int>(f.packetsReceived), static_cast<int>(f.retries),
                      static_cast<int>(f.deliveryFailures), static_cast<int>(f.lastDeliveryStatus),
                      static_cast<int>(f.discoveries), static_cast<int>(f.lastDiscoveryStatus));
}

Record trafficRecord(const TrafficFigures& f, uint32_t turbine) {
    return {"traffic",
            turbine,
            {{"tx_statuses", f.txStatuses},
             {"packets_received", f.packetsReceived},
             {"retries", f.retries},
             {"delivery_failures", f.deliveryFailures},
             {"last_delivery_status", f.lastDeliveryStatus},
             {"discoveries", f.discoveries},
             {"last_discovery_status", f.lastDiscoveryStatus}}};
}

bool appendToLog(const char* path, const char* text) {
    if (!path || !text) return false;
    // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader
    // for ever; a regular file ignores the flag.
    int fd =
        ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        reportUnopened(path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        char why[160];
        std::snprintf(why, sizeof why, "is %s, not a regular file", fileKindName(info.st_mode));
        reportLost(path, why);
        ::close(fd);
        return false;
    }
    size_t length = std::strlen(text);
    // One write of a short line: with O_APPEND it lands whole at the end even
    // when several runs share the log.
    ssize_t written = ::write(fd, text, length);
    const int error = errno;
    ::close(fd);
    if (written == static_cast<ssize_t>(length)) return true;
    if (written < 0) {
        char why[160];
        std::snprintf(why, sizeof why, "cannot be written (%s)", std::strerror(error));
        reportLost(path, why);
    } else {
        std::fprintf(stderr,
                     "turbinectl: %s took only %zd of the %zu bytes of the traffic report\n", path,
                     written, length);
    }
    return false;
}
