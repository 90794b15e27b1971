#pragma once
#include <cstdint>
#include <string>

#include "core/firmware_constants.h"
#include "core/pcapng_writer.h"
#include "link/frame_tap.h"
#include "link/radio_link.h"

// The run's recording of its radio traffic (--record FILE): every API frame
// its link writes or receives becomes one packet of a pcapng file
// (core/pcapng_writer.h), stamped with the time of the link's clock (a run on
// virtual time gets virtual times) and masked of the firmware's secrets
// (protocol/recorded_frame_masking.h).  Each packet is one write of its own,
// so the file holds every whole packet up to the moment a run ends, however
// it ends.  Belongs to the run's session.
class TrafficRecorder : public FrameTap {
  public:
    TrafficRecorder(RadioLink& link, const FirmwareConstants& constants);
    ~TrafficRecorder() override;
    TrafficRecorder(const TrafficRecorder&) = delete;
    TrafficRecorder& operator=(const TrafficRecorder&) = delete;

    // Creates the file and starts showing the link's frames to it.
    PcapngWriteResult open(const std::string& path, const SectionInfo& section);
    // Stops recording and closes the file: its last word on the data.
    PcapngWriteResult close();

    bool recording() const { return writer.isOpen(); }
    // Whether a packet could not be written (said once on standard error).
    bool failed() const { return failedOnce; }

    void framesSent(const ByteView& frames) override;
    void frameReceived(const ByteView& frame, bool checksumOk) override;

  private:
    uint64_t timestampNs();
    void write(Direction direction, const ByteView& bytes, const std::string& comment);

    RadioLink& link;
    const FirmwareConstants& constants;
    PcapngWriter writer;
    // Nanoseconds since 1970 at the clock's 0, taken from the first frame
    // read on a clock; again when the link's clock changes (a new port).
    const Clock* stampedClock = nullptr;
    int64_t epochAtZeroNs = 0;
    bool failedOnce = false;
};
