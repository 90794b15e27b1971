#pragma once

#include "cli/command_args.h"
#include "cli/command_outcome.h"
#include "protocol/session.h"
#include "protocol/target.h"

// `boot update FILE [--dry-run] [--force] [--version N] [--chunk BYTES]
// [--drain MS]`: reads and checks the image, then runs the whole update of
// the target turbine (firmware/firmware_update.h) and prints each step, the
// progress and a summary line.
CommandOutcome updateFirmware(CommandContext& context, CommandArgs& args);
