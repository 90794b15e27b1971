#include "cli/csv_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The first line without its line end, read from the start whatever the
// append position.
std::string firstLine(int fd) {
    std::string line;
    char chunk[512];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, chunk, sizeof chunk, at);
        if (n <= 0) break;
        const char* end = static_cast<const char*>(std::memchr(chunk, '\n', n));
        line.append(chunk, end ? end - chunk : n);
        if (end || line.size() > 65536) break;
        at += n;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

CsvLogFile openCsvLogFile(const char* path, const std::string& headerLine) {
    CsvLogFile file;
    // O_NONBLOCK: a FIFO without a reader must not hold the command; it is
    // refused below anyway.
    const int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        file.outcome = CsvLogFile::Outcome::NotRegular;
        return file;
    }
    file.fd = fd;
    file.outcome = CsvLogFile::Outcome::Opened;
    if (info.st_size == 0) {
        if (!appendCsvRow(file, headerLine)) {
            file.error = errno;
            closeCsvLogFile(file);
            file.outcome = CsvLogFile::Outcome::Unopened;
        }
        return file;
    }
    std::string expected = headerLine;
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
        expected.pop_back();
    if (firstLine(fd) != expected) {
        closeCsvLogFile(file);
        file.outcome = CsvLogFile::Outcome::OtherHeader;
    }
    return file;
}

void reportRefusedCsvLogFile(const char* path, const CsvLogFile& refused) {
    std::fflush(stdout);
    switch (refused.outcome) {
        case CsvLogFile::Outcome::Opened:
            return;
        case CsvLogFile::Outcome::Unopened:
            std::fprintf(stderr, "turbinectl: cannot open CSV file %s: %s\n", path,
                         std::strerror(refused.error));
            return;
        case CsvLogFile::Outcome::NotRegular:
            std::fprintf(stderr, "turbinectl: %s is not a regular file\n", path);
            return;
        case CsvLogFile::Outcome::OtherHeader:
            std::fprintf(stderr,
                         "turbinectl: %s has another header than watch writes; not appending "
                         "to it\n",
                         path);
            return;
    }
}

bool appendCsvRow(const CsvLogFile& file, const std::string& line) {
    ssize_t n;
    do {
        n = write(file.fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(line.size());
}

void closeCsvLogFile(CsvLogFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}
