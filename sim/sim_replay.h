#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/firmware_constants.h"
#include "core/pcapng_reader.h"

// The site as a recording (replay=FILE) plays it back: every API frame the
// workstation sends must match the recording's next outbound frame, and is
// answered with the inbound frames recorded after it, at their recorded delays divided
// by the speed (0: at once).  Units match by API frame type, destination, AT
// command and parameter, inverter code and words, and for other data by its
// bytes (an inverter packet spread over several frames as a whole, when its
// last frame is in); frame ids, sequence numbers, security codes and CRCs are not
// compared, and the answers get the live frame ids and sequence numbers in
// place of the recorded ones.  A word the recording masked matches any word
// and is answered with the value of the site's own firmware constants of
// that name.  The first frame that differs (or comes after the recording's
// last) ends the replay: a message names it and nothing is answered any more.
class SimReplay {
  public:
    // Schedules a whole frame (7E .. checksum) for the workstation at a time.
    using Emit = std::function<void(std::vector<uint8_t> frame, int64_t atUs)>;

    SimReplay(std::string path, const FirmwareConstants& constants, int64_t speed);

    // Reads the recording; false, with the reason, when it cannot be used.
    // A recording cut short is used up to its last whole packet.
    bool load(std::string& error);
    // The calendar second of the recording's first packet (0 when none).
    int64_t startSeconds() const;

    // The frames recorded before anything was sent, from the site's start.
    void start(int64_t startUs, const Emit& emit);
    // One frame from the workstation (frame data, API id first) at t.
    void outbound(const std::vector<uint8_t>& frameData, int64_t t, const Emit& emit);

    bool ended() const { return stopped; }
    // The message that ended the replay early; empty while it goes on.
    const std::string& failure() const { return failureText; }

  private:
    // One outbound frame of the recording and the inbound frames after it.
    struct Unit {
        size_t frame;
        std::vector<size_t> answers;
    };

    void split();
    void answer(const Unit& recorded, int64_t t, const Emit& emit);
    void mapFrameId(const std::vector<uint8_t>& recorded, const std::vector<uint8_t>& live);
    void fail(const std::string& text);

    std::string path;
    FirmwareConstants constants;
    int64_t speed;
    PcapngRecording recording;
    std::vector<size_t> leading;  // inbound packets before the first unit
    std::vector<Unit> units;
    size_t next = 0;
    // The frames of an inverter packet spread over several, so far: each piece
    // is answered as it comes (the tool awaits its transmit status), the
    // packet is compared once its last piece is in.
    std::vector<std::vector<uint8_t>> recordedPieces, livePieces;
    size_t firstPiece = 0;                 // the unit of the first piece
    std::map<uint8_t, uint8_t> frameIds;   // recorded -> live
    std::map<uint8_t, uint8_t> sequences;  // recorded -> live
    bool stopped = false;
    std::string failureText;
};
