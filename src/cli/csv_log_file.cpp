#include "cli/csv_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/write_all.h"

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

// The length of the file up to and including its last line end: the whole
// file when it ends in one, less a cut last row, 0 when it holds no line end.
// -1 when the file cannot be read.
off_t lengthOfWholeLines(int fd, off_t size) {
    char chunk[512];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > static_cast<off_t>(sizeof chunk) ? end - sizeof chunk : 0;
        const ssize_t n = pread(fd, chunk, static_cast<size_t>(end - start), start);
        if (n != end - start) return -1;
        for (ssize_t i = n; i > 0; --i) {
            if (chunk[i - 1] == '\n') return start + i;
        }
        end = start;
    }
    return 0;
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
        return file;
    }
    // A run that lost its disk or its power mid-row (before rows were taken
    // back on a failed write) left a cut last row; the next row would run on
    // from it and make the file unreadable.  The cut row was never a whole
    // poll, so it goes.
    const off_t whole = lengthOfWholeLines(fd, info.st_size);
    if (whole < 0 || (whole < info.st_size && ftruncate(fd, whole) != 0)) {
        file.error = errno;
        closeCsvLogFile(file);
        file.outcome = CsvLogFile::Outcome::Unopened;
        return file;
    }
    if (whole < info.st_size) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "turbinectl: %s ended in a cut row (%lld bytes after its last line end); "
                     "removed it before appending\n",
                     path, static_cast<long long>(info.st_size - whole));
    }
    // The header itself was the cut line: it is written again whole.
    if (whole == 0 && !appendCsvRow(file, headerLine)) {
        closeCsvLogFile(file);
        file.outcome = CsvLogFile::Outcome::Unopened;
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

bool appendCsvRow(CsvLogFile& file, const std::string& line) {
    struct stat info {};
    if (fstat(file.fd, &info) != 0) {
        file.error = errno;
        return false;
    }
    if (writeAll(file.fd, reinterpret_cast<const uint8_t*>(line.data()), line.size())) return true;
    file.error = errno;
    // Whatever part of the row went in is taken back: a row is in the file
    // whole or not at all.
    // Should that fail too, the next open takes the cut row away.
    (void)ftruncate(file.fd, info.st_size);
    errno = file.error;
    return false;
}

void closeCsvLogFile(CsvLogFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}
