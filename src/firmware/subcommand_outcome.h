#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "cli/command_outcome.h"
#include "cli/command_output.h"
#include "core/record.h"
#include "protocol/exchange_result.h"
#include "protocol/session.h"

// How a boot or buffer word ends.  A word that got its answer hands over its
// record (command, the target turbine, fields) and its text, both rendered
// from the one decoded answer; a failed request writes the failure record too.
inline CommandOutcome subcommandAnswered(const CommandContext& context, const char* command,
                                         NamedValues fields, std::string_view text) {
    writeResult(context.session.writer, {command, context.target.turbine, std::move(fields)}, text);
    return CommandOutcome::Done;
}

inline CommandOutcome subcommandFailed(const CommandContext& context, const ExchangeResult& result,
                                       const char* command) {
    return exchangeFailed(result, context.session.writer, command);
}

// A failure with a reason of its own: the failure record under --json, and
// the reason line.
inline CommandOutcome subcommandFailedWith(const CommandContext& context, const char* command,
                                           const std::string& reason) {
    writeFailure(context.session.writer, {command, context.target.turbine, reason});
    return commandFailed(reason);
}
