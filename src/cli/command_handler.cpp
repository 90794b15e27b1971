#include "cli/command_handler.h"

namespace {

// A plain pointer with a constant initialiser is zero before any dynamic
// initialisation runs, so handlers in any translation unit may register in any
// order.
CommandHandler* registry = nullptr;

}  // namespace

CommandHandler::CommandHandler() : next(registry) {
    registry = this;
}

CommandHandler* CommandHandler::registryHead() {
    return registry;
}

std::optional<CommandOutcome> CommandHandler::execute(const char* word, CommandArgs& args,
                                                      CommandContext& context) {
    if (!match(word)) return std::nullopt;
    return run(word, args, context);
}
