#pragma once
#include <utility>

#include "cli/command_outcome.h"
#include "cli/record_writer.h"
#include "core/record.h"
#include "protocol/exchange_result.h"
#include "protocol/session.h"

// How a boot or buffer word ends.  A word that got its answer writes, under
// --json, its record (command, the target turbine, fields) in place of its
// text; a failed request writes the failure record too.
template <typename Print>
CommandOutcome subcommandAnswered(const CommandContext& context, const char* command,
                                  NamedValues fields, Print&& print) {
    if (RecordWriter* writer = context.session.writer) {
        writer->writeRecord({command, context.target.turbine, std::move(fields)});
    } else {
        print();
    }
    return CommandOutcome::Done;
}

inline CommandOutcome subcommandFailed(const CommandContext& context, const ExchangeResult& result,
                                       const char* command) {
    return exchangeFailed(result, context.session.writer, command);
}
