#include "sim/sim_pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sim/sim_port.h"

namespace {
constexpr int kLongestPollMs = 50;
// A reply streams to the workstation in batches of about this long; its last
// byte is handed over the moment it has arrived.
constexpr int64_t kBatchUs = 1000;
// The pseudo-terminal did not take all the output: try again after this.
constexpr int64_t kFullRetryUs = 1000;
}  // namespace

SimPtyServer::SimPtyServer(const SimOptions& options)
    : site(options, simNowUs(), static_cast<int64_t>(std::time(nullptr))) {}

SimPtyServer::~SimPtyServer() {
    if (master >= 0) close(master);
}

bool SimPtyServer::open(std::string& error) {
    if (!site.loadReplay(error)) return false;
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master);
    if (!name) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    path = name;
    // Raw mode on the slave side: no echo (the master would read back its own
    // output), no line editing, no translation of CR or LF.
    int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
    }
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Watched only after the open above, which is not the tool's.  Without
    // the watch the server looks at the master again after a short pause.
    slaveOpened.watch(path);
    return true;
}

void SimPtyServer::flushOutput(int64_t nowUs) {
    uint8_t chunk[512];
    size_t n;
    while (pending.size() < 4096 && (n = site.read(chunk, sizeof chunk, nowUs)) > 0)
        pending.append(reinterpret_cast<const char*>(chunk), n);
    while (!pending.empty()) {
        ssize_t put = ::write(master, pending.data(), pending.size());
        if (put <= 0) break;
        pending.erase(0, static_cast<size_t>(put));
    }
}

// A late or duplicated reply still on its way belongs to the faulty part of
// the run; it is dropped with the faults, or it would reach the next tool.
// Only the output side is flushed: input read from the pseudo-terminal may
// already be the next tool's first request.
void SimPtyServer::checkFaultsOff(const std::function<bool()>& faultsOff) {
    if (!faultsOff || !faultsOff()) return;
    site.faults = SimFaultRates{};
    site.hangup();
    pending.clear();
    tcflush(master, TCOFLUSH);
}

int64_t SimPtyServer::waitUs(int64_t nowUs) const {
    int64_t until = kSimNever;
    if (!pending.empty())
        until = nowUs + kFullRetryUs;
    else if (connected)
        until = site.nextHandOver(nowUs, kBatchUs);
    else
        until = site.nextEvent();
    return std::clamp<int64_t>(until - nowUs, 0, int64_t{kLongestPollMs} * 1000);
}

void SimPtyServer::serve(const std::function<bool()>& keepGoing,
                         const std::function<bool()>& announce,
                         const std::function<bool()>& faultsOff) {
    uint8_t buffer[1024];
    while (keepGoing()) {
        checkFaultsOff(faultsOff);
        int64_t now = simNowUs();
        if (announce && announce() && connected) site.announceNodes(now);
        if (connected)
            flushOutput(now);
        else
            site.advance(now);

        // To the microsecond (ppoll, not poll's whole milliseconds rounded
        // up), or the last byte of every reply would leave up to 1 ms late.
        const int64_t wait = waitUs(now);
        const timespec timeout = {static_cast<time_t>(wait / 1000000),
                                  static_cast<long>(wait % 1000000) * 1000};
        pollfd p = {master, POLLIN, 0};
        int ready = ppoll(&p, 1, &timeout, nullptr);
        if (ready <= 0) continue;

        bool hungUp = false;
        if (p.revents & POLLIN) {
            ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                // The signal behind faultsOff() may have come while this
                // process waited in ppoll() or read(): its flag is set by now.
                checkFaultsOff(faultsOff);
                connected = true;
                site.write(buffer, static_cast<size_t>(got), simNowUs());
                continue;
            }
            hungUp = got < 0 && errno == EIO;
        }
        if (hungUp || (p.revents & (POLLHUP | POLLERR))) {
            if (connected) {
                site.hangup();
                pending.clear();
                tcflush(master, TCIOFLUSH);
                connected = false;
            }
            // A real module listens all the time: a tool that opens the
            // device is read from at once, not after a pause.
            slaveOpened.wait(kLongestPollMs);
        }
    }
}
