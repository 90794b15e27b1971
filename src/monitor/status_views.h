#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/packet_interfaces.h"

// The readable and raw views of a status record, chosen by the letter after
// "stat" (either case): a field table, e events and state, g grid, m the "+OK,"
// line, t the short line, v 16-bit values, x hex dump; anything else the
// summary.
std::string statusViewText(char letter, const InverterReply& reply);

std::string statusSummaryText(const InverterReply& reply);
std::string statusEventsText(const InverterReply& reply);
std::string statusGridText(const InverterReply& reply);
std::string statusFieldTableText(const InverterReply& reply);
std::string statusShortLineText(const InverterReply& reply);
std::string statusValuesText(const InverterReply& reply);
std::string statusDumpText(const InverterReply& reply);
std::string statusOkLineText(const InverterReply& reply);

// The view letters of "stat", each packed as commandWord packs a one-letter
// word (the help reference is tested against them).
std::vector<uint32_t> statusViewLetters();
