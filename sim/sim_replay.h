#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/firmware_constants.h"
#include "core/pcapng_reader.h"

// The site as a recording (replay=FILE) plays it back: every unit the
// workstation sends (an API frame, or the transmit frames of one inverter
// packet) must match the recording's next outbound unit, and is answered
// with the inbound frames recorded after it, at their recorded delays divided
// by the speed (0: at once).  Units match by API frame type, destination, AT
// command and parameter, inverter code and words, and for other data by its
// bytes; frame ids, sequence numbers, security codes and CRCs are not
// compared, and the answers get the live frame ids and sequence numbers in
// place of the recorded ones.  A word the recording masked matches any word
// and is answered with the value of the site's own firmware constants of
// that name.  The first unit that differs (or comes after the recording's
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
    struct Unit {
        std::vector<size_t> frames;   // packet indexes, outbound
        std::vector<size_t> answers;  // packet indexes, inbound, until the next unit
    };

    void split();
    void answer(const Unit& recorded, int64_t t, const Emit& emit);
    void fail(const std::string& text);

    std::string path;
    const FirmwareConstants& constants;
    int64_t speed;
    PcapngRecording recording;
    std::vector<size_t> leading;  // inbound packets before the first unit
    std::vector<Unit> units;
    size_t next = 0;
    std::vector<std::vector<uint8_t>> live;  // frame data of the unit being received
    std::map<uint8_t, uint8_t> frameIds;     // recorded -> live
    std::map<uint8_t, uint8_t> sequences;    // recorded -> live
    bool stopped = false;
    std::string failureText;
};
