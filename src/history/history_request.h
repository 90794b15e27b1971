#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "history/history_table.h"

class CommandArgs;

// What `history [--history FILE] [--from T] [--to T] [--turbine N]
// [--fields F,G] [--daily] [--csv|--json]` asks for (docs/history.md).
struct HistoryRequest {
    enum class Format { Csv, Json };
    std::string file;  // empty: the default place (history/history_path.h)
    HistoryQuery query;
    bool daily = false;  // the daily energy rather than the rows
    Format format = Format::Csv;
    bool formatGiven = false;
};

// Reads the words into request, with the relative times counted back from
// now; on a word it does not take, or a value it cannot read, the reason
// naming it is returned (empty when all is well).
std::string readHistoryRequest(CommandArgs& args, int64_t now, HistoryRequest& request);
