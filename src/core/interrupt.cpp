#include "core/interrupt.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

struct SignalName {
    int signal;
    const char* name;
};

constexpr SignalName kInterruptSignals[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
    {SIGPIPE, "SIGPIPE"},
};

void onSignal(int signal) {
    if (caughtSignal != 0) {
        // A second Ctrl-C or SIGTERM: no more waiting.  Every later write to
        // a closed pipe raises SIGPIPE again, and a hangup may follow another
        // signal; those never cut short the orderly end already under way.
        if (signal == SIGINT || signal == SIGTERM) _exit(128 + signal);
        return;
    }
    caughtSignal = signal;
}

}  // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (const SignalName& entry : kInterruptSignals) {
        // A hangup ignored at start (nohup) stays ignored: the run was meant
        // to outlive its terminal.
        if (entry.signal == SIGHUP) {
            struct sigaction before {};
            if (sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        }
        sigaction(entry.signal, &action, nullptr);
    }
}

int interruptSignal() {
    return caughtSignal;
}

int interruptExitStatus() {
    return caughtSignal ? 128 + caughtSignal : 0;
}

const char* interruptSignalName() {
    for (const SignalName& entry : kInterruptSignals) {
        if (entry.signal == caughtSignal) return entry.name;
    }
    return "a signal";
}

void setInterruptSignal(int signal) {
    caughtSignal = signal;
}

// The standard sleep resumes after a signal, so the pause is taken in slices.
void interruptiblePause(int ms) {
    constexpr int kSliceMs = 20;
    while (ms > 0 && !interrupted()) {
        const int slice = ms < kSliceMs ? ms : kSliceMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        ms -= slice;
    }
}
