#pragma once
#include <cstdint>
#include <string>

#include "core/byte_buffer.h"
#include "protocol/packet_interfaces.h"

// The machine-readable status line for data collection:
//   "+STAT turb=<address>,vers=<version> " then "<value>," (or "<name>=<value>,")
// for every status field shown at `level`.  Level 1 shows every field, levels
// 2 to 4 a selection, level 0 and 5 to 31 only the header.  The line ends at
// the first field that the payload does not hold.
void formatDeciLine(ByteBuffer& out, const InverterReply& reply, int32_t level, bool names);

// "DECI: %s\n" with the line above.
std::string deciLineText(const InverterReply& reply, int32_t level, bool names);
