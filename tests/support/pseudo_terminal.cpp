/*
 * Lets a test play the device on the master end of a pseudo-terminal pair. The constructor opens
 * both ends, makes the line raw and the master non-blocking, so the methods wait in poll against
 * deadlines of their own instead of inside a read or write. The reading methods return what has
 * arrived when their time is up, while write() reports a failure.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, since a negative time-out would make poll wait without end.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits up to ms for input on the master.  A pending hang-up (no slave open)
// is reported by poll at once, so it is slept through instead of spinning.
bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0 && (p.revents & POLLIN)) return true;
    // Sleeps 2 ms at most, and no longer than the caller has left.
    if (r > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms < 2 ? ms : 2));
    return false;
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    char name[128];
    // The slave can be opened only after grantpt and unlockpt.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        // master is still -1 here, which is how ok() tells of the failure.
        return;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(fd);
        return;
    }
    // Raw both ways: the pair must carry every byte value unchanged, with no
    // echo and no line editing (the radio frames contain 0x0A, 0x0D, 0x03...).
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // Set last, once both ends are open, so ok() never reports half a pair.
    master = fd;
    slaveHold = slave;
    path = name;
}

PseudoTerminal::~PseudoTerminal() {
    if (slaveHold >= 0) ::close(slaveHold);
    if (master >= 0) ::close(master);
}

bool PseudoTerminal::write(const std::vector<uint8_t>& bytes) {
    if (master < 0) return false;
    size_t done = 0;
    // One deadline covers the whole write. If nobody reads the slave, its buffer fills up and the
    // write gives up after 5 seconds; part of the bytes may be out by then.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size()) {
        ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
        pollfd p{master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return true;
}

std::vector<uint8_t> PseudoTerminal::read(size_t count, int timeoutMs) {
    std::vector<uint8_t> out;
    if (master < 0) return out;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t chunk[512];
    while (out.size() < count) {
        int left = millisecondsLeft(deadline);
        // No input can also mean an interrupted poll or a hang-up, so only a used-up deadline ends
        // the loop. A time-out of 0 still collects what is already waiting.
        if (!waitReadable(master, left)) {
            if (left == 0) break;
            continue;
        }
        // Asks for no more than is missing, which leaves later bytes for the next call.
        size_t want = count - out.size();
        ssize_t n = ::read(master, chunk, want < sizeof chunk ? want : sizeof chunk);
        if (n > 0) out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

std::vector<uint8_t> PseudoTerminal::readAvailable(int quietMs) {
    std::vector<uint8_t> out;
    if (master < 0) return out;
    uint8_t chunk[512];
    for (;;) {
        // The quiet time starts again after each chunk: with 50 ms, and data at 40 and 80 ms, the
        // call returns at about 130 ms. A sender that never pauses that long keeps it going.
        auto deadline = Clock::now() + std::chrono::milliseconds(quietMs);
        bool got = false;
        while (!got) {
            int left = millisecondsLeft(deadline);
            if (waitReadable(master, left)) {
                ssize_t n = ::read(master, chunk, sizeof chunk);
                if (n > 0) {
                    out.insert(out.end(), chunk, chunk + n);
                    got = true;
                }
            } else if (left == 0) {
                return out;
            }
        }
    }
}
