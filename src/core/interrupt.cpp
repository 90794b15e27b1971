#include "core/interrupt.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

void onSignal(int signal) {
    if (caughtSignal != 0) _exit(128 + signal);  // the second one: no more waiting
    caughtSignal = signal;
}

}  // namespace

void installInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() {
    return caughtSignal;
}

int interruptExitStatus() {
    return caughtSignal ? 128 + caughtSignal : 0;
}

const char* interruptSignalName() {
    switch (caughtSignal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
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
