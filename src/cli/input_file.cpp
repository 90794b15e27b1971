#include "cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/file_kind.h"

InputFile openInputFile(const char* path) {
    InputFile result;
    if (!path) return result;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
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
    if (info.st_size > kInputFileMaxBytes) {
        result.outcome = InputFile::Outcome::TooLarge;
        result.size = info.st_size;
        ::close(fd);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result.file = ::fdopen(fd, "r");
    if (!result.file) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    result.outcome = InputFile::Outcome::Opened;
    return result;
}

void reportRefusedInputFile(const char* what, const char* path, const InputFile& refused) {
    switch (refused.outcome) {
        case InputFile::Outcome::NotRegular:
            std::fprintf(stderr, "turbinectl: %s %s is %s, not a regular file\n", what, path,
                         fileKindName(refused.mode));
            return;
        case InputFile::Outcome::TooLarge:
            std::fprintf(stderr, "turbinectl: %s %s holds %lld bytes, more than the %lld allowed\n",
                         what, path, static_cast<long long>(refused.size),
                         static_cast<long long>(kInputFileMaxBytes));
            return;
        case InputFile::Outcome::Unopened:
            std::fprintf(stderr, "turbinectl: cannot open %s %s: %s\n", what, path,
                         std::strerror(refused.error));
            return;
        case InputFile::Outcome::Opened:
            return;
    }
}
