#pragma once

#include "cli/command_handler.h"
#include "protocol/exchange_result.h"
#include "protocol/session.h"

// The status command: "stat" with an optional view letter, "msta" for the
// "+OK," line and "dsta" [level [names]] for the "DECI" line.
class StatusHandler : public CommandHandler {
  public:
    bool match(const char* word) override;
    CommandOutcome run(const char* word, CommandArgs& args, CommandContext& context) override;
    std::span<const TableListing> listings() const override;
};

extern StatusHandler statusHandler;

// Asks inverter address 0 (whichever inverter the target's module reaches)
// for its status record: code 0x0500 on a request object of its own, the
// target's time-out, exactly 4 attempts.  When answered the record is in the reply.  With
// a target turbine named, an answer from another inverter is OtherSender.
ExchangeResult requestStatus(Session& session, const Target& target);
