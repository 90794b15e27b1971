#include "protocol/bootloader_session.h"

namespace {

bool entered = false;

}  // namespace

void noteBootloaderEntered(bool value) {
    entered = value;
}

bool bootloaderEnteredThisRun() {
    return entered;
}
