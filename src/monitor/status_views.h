#pragma once

#include <cstdint>
#include <vector>

#include "protocol/packet_interfaces.h"

// The readable and raw views of a status record, chosen by the letter after
// "stat" (either case): a field table, e events and state, g grid, m the "+OK,"
// line, t the short line, v 16-bit values, x hex dump; anything else the
// summary.
void printStatusView(char letter, const InverterReply& reply);

void printStatusSummary(const InverterReply& reply);
void printStatusEvents(const InverterReply& reply);
void printStatusGrid(const InverterReply& reply);
void printStatusFieldTable(const InverterReply& reply);
void printStatusShortLine(const InverterReply& reply);
void printStatusValues(const InverterReply& reply);
void printStatusDump(const InverterReply& reply);
void printStatusOkLine(const InverterReply& reply);

// The view letters of "stat", each packed as commandWord packs a one-letter
// word (the help reference is tested against them).
std::vector<uint32_t> statusViewLetters();
