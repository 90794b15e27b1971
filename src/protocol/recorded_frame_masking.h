#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_view.h"
#include "core/firmware_constants.h"

// A radio API frame as a recording keeps it, and the packet comment it gets.
struct RecordedFrame {
    std::vector<uint8_t> bytes;
    std::string comment;
};

// The frames of one write to the port, each as a recording may keep it: an
// inverter packet (in one transmit frame or spread over several) has its
// security code and every word that equals a firmware constant (and the site
// key word, made from one) replaced by zeros, its CRC and the frames'
// checksums made right again, and a comment naming what was masked
// (core/masked_words.h) on the frame its header is in.  Frames without such
// a word are kept as they were.
std::vector<RecordedFrame> maskSentFrames(const ByteView& frames,
                                          const FirmwareConstants& constants);

// Whether the last transmit frames of the write begin an inverter packet
// whose end pair is still to come: the tool sends the frames of a long
// packet one at a time, each after the transmit status of the one before,
// and the packet can be masked only once it is whole.
bool endsInsidePacket(const ByteView& frames);

// A received frame as a recording may keep it: an inverter packet whole in
// one receive packet is masked as above; a frame whose checksum was wrong
// stays wrong by as much as it was.  Frames of other kinds and pieces of a
// packet spread over several frames are kept as they came (no reply of the
// firmware carries a constant in a packet that long).
RecordedFrame maskReceivedFrame(const ByteView& frame, const FirmwareConstants& constants);
