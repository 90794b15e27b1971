#pragma once
#include "history/history_round.h"
#include "watch/watch_row.h"

// A poll of watch (a turbine's or the anemometer's) as the row the history
// keeps: the device as the turbine column of watch --csv says it, and the
// values under the same column names as there ("inverter", the status
// fields, "anem_count_mean"), typed as the record has them.  "node" is the
// device itself and the anemometer's list of counts is not kept.
HistoryRow watchHistoryRow(const WatchPoll& poll);
