#include "cli/command_outcome.h"

#include <cstdio>

namespace {

void writeReason(std::string_view reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "turbinectl: %.*s\n", static_cast<int>(reason.size()), reason.data());
}

}  // namespace

CommandOutcome commandFailed(std::string_view reason) {
    writeReason(reason);
    return CommandOutcome::Failed;
}

CommandOutcome commandNotUnderstood(std::string_view reason) {
    writeReason(reason);
    return CommandOutcome::NotUnderstood;
}
