#pragma once
#include <sys/resource.h>

#include <csignal>

// The file size limit makes the kernel refuse a write past it, as a full
// disk does, without root or a small file system: a write across the limit
// is short, the next one fails with EFBIG.  SIGXFSZ is ignored meanwhile so
// the failure is an error value rather than the end of the test.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit before{};
    void (*oldHandler)(int) = nullptr;
};
