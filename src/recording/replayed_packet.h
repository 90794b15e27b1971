#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/pcapng_reader.h"
#include "core/record.h"

// Turns the packets of a recording into "replay" records, one per packet, in
// the order they were recorded: the time, the direction, the API frame and
// what it carries, with the inverter packet (address, service, sequence,
// kind, code, words) or the text inside a transmit request or receive packet.
// An inverter packet spread over several frames is decoded on the frame that
// ends it; the frames before say they carry a piece of it.
class ReplayedPacketDecoder {
  public:
    // index counts the packets of the recording from 1.
    Record decode(const RecordedPacket& packet, uint32_t index);

  private:
    // The pieces of an inverter packet not yet ended, by direction and peer.
    std::map<std::string, std::vector<uint8_t>> pieces;
};

// The text line of a replay record (docs/recording.md):
//   12 2026-12-14T12:00:00.004000000Z in  receive packet from 0013a20040000101: inverter 101
//   service 10 seq 35 reply code 0x0500 words 0x0001 0x0002
std::string replayedPacketLine(const Record& record);
