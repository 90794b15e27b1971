#include "link/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct BaudEntry {
    int rate;
    speed_t constant;
};

constexpr BaudEntry kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

constexpr const char* kBaudFailure = "baud rate err";

// A second turbinectl on the same adapter would steal half of every answer, so
// the device is taken exclusively: flock for every process (also root), and
// TIOCEXCL so that other programs' plain opens fail too.  Quiet: the reason
// goes into *quiet and nothing is printed.
bool takeExclusively(int fd, const char* path, bool verbose, std::string* quiet) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string reason =
            error == EWOULDBLOCK ? std::string(path) + " is in use by another program"
                                 : std::string("cannot lock ") + path + ": " + std::strerror(error);
        if (quiet) {
            *quiet = reason;
            return false;
        }
        if (verbose) std::fprintf(stderr, "- %s\n", reason.c_str());
        std::fprintf(stderr, "turbinectl: %s\n", reason.c_str());
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    return true;
}

// The exclusive flag belongs to the terminal, not to the descriptor: it
// outlives the close wherever another descriptor keeps the terminal open (a
// pseudo-terminal's master, a getty) and would then turn every later non-root
// open away with "Device or resource busy".  So it is cleared before closing.
void giveBack(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);  // also releases the flock
}

// Raw 8N1, receiver on, modem lines ignored, no hardware or software flow
// control; reads never block in the driver (poll does the waiting).
termios lineSettings(const termios& previous, speed_t speed) {
    termios t = previous;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return t;
}

}  // namespace

std::string baudRateList() {
    std::string list;
    for (const BaudEntry& entry : kBaudRates) {
        if (!list.empty()) list += ", ";
        list += std::to_string(entry.rate);
    }
    return list + " (-bN gives hundreds: -b1152 is 115200)";
}

bool baudConstant(int baud, speed_t& out) {
    for (const BaudEntry& entry : kBaudRates) {
        if (entry.rate == baud) {
            out = entry.constant;
            return true;
        }
    }
    return false;
}

PosixSerialPort* PosixSerialPort::open(const char* path, int baud, bool verbose) {
    return open(path, baud, verbose, nullptr);
}

PosixSerialPort* PosixSerialPort::openQuietly(const char* path, int baud, std::string& reason) {
    return open(path, baud, false, &reason);
}

// Every failure prints its text on standard output and its reason on standard
// error, as it always has, unless the open is quiet: then only *quiet gets the
// reason.
PosixSerialPort* PosixSerialPort::open(const char* path, int baud, bool verbose,
                                       std::string* quiet) {
    if (quiet) verbose = false;
    const auto refuse = [&](const char* text, const std::string& reason) {
        if (quiet) {
            *quiet = reason;
            return;
        }
        std::printf("%s", text);
        std::fflush(stdout);
        std::fprintf(stderr, "turbinectl: %s\n", reason.c_str());
    };
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (verbose) std::fprintf(stderr, "- cannot open %s: %s\n", path, std::strerror(error));
        refuse("unable to open communication device",
               std::string("cannot open ") + path + ": " + std::strerror(error) +
                   (error == EBUSY ? " (in use by another program)" : ""));
        return nullptr;
    }
    if (!takeExclusively(fd, path, verbose, quiet)) {
        ::close(fd);
        if (!quiet) std::printf("unable to open communication device");
        return nullptr;
    }
    if (verbose) std::fprintf(stderr, "ftopen\n");

    termios previous{};
    if (::tcgetattr(fd, &previous) != 0) {
        const int error = errno;
        if (verbose) std::fprintf(stderr, "- %s: %s\n", path, std::strerror(error));
        refuse("port setup err",
               std::string(path) + " is not a serial line: " + std::strerror(error));
        giveBack(fd);
        return nullptr;
    }
    speed_t speed;
    if (!baudConstant(baud, speed)) {
        refuse("baud rate err", std::to_string(baud) + " baud cannot be set on " + path +
                                    "; it takes " + baudRateList());
        giveBack(fd);
        return nullptr;
    }
    termios wanted = lineSettings(previous, speed);
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0) {
        const int error = errno;
        if (verbose) std::fprintf(stderr, "- %s: %s\n", path, std::strerror(error));
        refuse("port setup err",
               std::string("cannot set up ") + path + ": " + std::strerror(error));
        giveBack(fd);
        return nullptr;
    }
    // tcsetattr succeeds when any part of the request was applied, so read the
    // line back and make sure the parts the radio module relies on took.
    termios applied{};
    const char* failure = nullptr;
    if (::tcgetattr(fd, &applied) != 0) {
        failure = "port setup err";
    } else if (::cfgetospeed(&applied) != speed || ::cfgetispeed(&applied) != speed) {
        failure = kBaudFailure;
    } else if ((applied.c_cflag & CSIZE) != CS8 || (applied.c_cflag & (PARENB | CSTOPB))) {
        failure = "port setup err";
    } else if ((applied.c_cflag & CRTSCTS) || (applied.c_iflag & (IXON | IXOFF))) {
        failure = "port flow err";
    }
    if (failure) {
        ::tcsetattr(fd, TCSANOW, &previous);
        refuse(failure, failure == kBaudFailure
                            ? std::string(path) + " did not take " + std::to_string(baud) + " baud"
                            : std::string(path) + " did not take 8N1 without flow control");
        giveBack(fd);
        return nullptr;
    }
    ::tcflush(fd, TCIOFLUSH);
    if (verbose) std::fprintf(stderr, "+ opened %s at %d baud\n", path, baud);
    return new PosixSerialPort(fd, previous);
}

PosixSerialPort::~PosixSerialPort() {
    if (fd < 0) return;
    ::tcsetattr(fd, TCSANOW, &saved);
    giveBack(fd);
}

namespace {

// The errors of a device that is no longer there: the driver hung the line up
// (EIO: a USB adapter unplugged, a pseudo-terminal whose other side closed),
// or the device node leads nowhere any more (ENODEV, ENXIO).
bool deviceGone(int error) {
    return error == EIO || error == ENODEV || error == ENXIO;
}

}  // namespace

// Waits up to the read time-out for the first byte, then takes whatever is
// there and returns at once: a wait ends as soon as the reply's last byte is in.
// A hang-up is read through: bytes that came before it are handed up first,
// and the read after them says the device is gone.
int PosixSerialPort::read(uint8_t* buffer, int max) {
    if (max <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, readTimeoutMs);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    if (p.revents & POLLNVAL) return kStreamGone;
    ssize_t n = ::read(fd, buffer, static_cast<size_t>(max));
    if (n > 0) return static_cast<int>(n);
    // The line is raw without a minimum count: a read after poll found it
    // ready gives 0 bytes only at the end of the device.
    if (n == 0) return kStreamGone;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return (p.revents & (POLLHUP | POLLERR)) ? kStreamGone : 0;
    }
    return deviceGone(errno) ? kStreamGone : -1;
}

// Writes every byte, waiting for room when the driver's buffer is full; a line
// that takes nothing for a whole second ends the write with what went out.
int PosixSerialPort::write(const uint8_t* data, int count) {
    int written = 0;
    while (written < count) {
        ssize_t n = ::write(fd, data + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && deviceGone(errno)) return kStreamGone;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return written > 0 ? written : -1;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 1000);
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return kStreamGone;
        if (ready <= 0) break;
    }
    return written;
}
