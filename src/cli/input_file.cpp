/*
 * Opens a file for bounded reading and explains a refusal in words. The checks run on the
 * descriptor after opening, so they concern the very file that will be read. Each exit records an
 * outcome with the detail that belongs to it, and the reason text is later built from that result
 * alone.
 */
#include "cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/file_kind.h"

InputFile openInputFile(const char* path, off_t maxBytes) {
    InputFile result;
    result.limit = maxBytes;
    if (!path) return result;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved before close(), which may change errno.
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.outcome = InputFile::Outcome::NotRegular;
        result.mode = info.st_mode;
        ::close(fd);
        return result;
    }
    // The limit itself is allowed: with 1048576, a file of that size opens and one byte more is
    // refused.
    if (info.st_size > maxBytes) {
        result.outcome = InputFile::Outcome::TooLarge;
        result.size = info.st_size;
        ::close(fd);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor, and fclose() closes both; on failure the
    // descriptor is still ours to close.
    result.file = ::fdopen(fd, "r");
    if (!result.file) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    result.outcome = InputFile::Outcome::Opened;
    return result;
}

std::string refusedInputFileReason(const char* what, const char* path, const InputFile& refused) {
    switch (refused.outcome) {
        case InputFile::Outcome::NotRegular:
            return std::string(what) + " " + path + " is " + fileKindName(refused.mode) +
                   ", not a regular file";
        case InputFile::Outcome::TooLarge:
            return std::string(what) + " " + path + " holds " + std::to_string(refused.size) +
                   " bytes, more than the " + std::to_string(refused.limit) + " allowed";
        case InputFile::Outcome::Unopened:
            return std::string("cannot open ") + what + " " + path + ": " +
                   std::strerror(refused.error);
        case InputFile::Outcome::Opened:
            break;
    }
    // Reached only for Opened; the empty text is what keeps the reporting function silent.
    return "";
}

void reportRefusedInputFile(const char* what, const char* path, const InputFile& refused) {
    const std::string reason = refusedInputFileReason(what, path, refused);
    if (!reason.empty()) std::fprintf(stderr, "turbinectl: %s\n", reason.c_str());
}
