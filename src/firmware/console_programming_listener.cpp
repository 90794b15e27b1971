#include "firmware/console_programming_listener.h"

#include <cstdio>

void ConsoleProgrammingListener::onFailure(int) {
    std::printf("- fail\n");
}

void ConsoleProgrammingListener::onPageStored(int) {
    if (tracing) return;
    std::printf(".");
    std::fflush(stdout);  // the dots are the operator's only sign of progress
}
