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
// it ends, with one exception: while the frames of an inverter packet too long
// for one go out one by one (its security code is in the first, its CRC in
// the last), they and the transmit statuses between them are held back and
// written, with their own times, once the last is out; a run that ends before
// then leaves its held received frames and not the packet's pieces.  Belongs
// to the run's session.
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
    // A frame kept back while an inverter packet is being sent in pieces.
    struct Held {
        Direction direction;
        std::vector<uint8_t> bytes;  // as it crossed; a received one already masked
        std::string comment;
        uint64_t timestampNs;
    };

    uint64_t timestampNs();
    void writeHeld();
    void writePacketAt(uint64_t ns, Direction direction, const std::vector<uint8_t>& bytes,
                       const std::string& comment);
    void write(Direction direction, const ByteView& bytes, const std::string& comment);

    RadioLink& link;
    const FirmwareConstants& constants;
    PcapngWriter writer;
    // Nanoseconds since 1970 at the clock's 0, taken from the first frame
    // read on a clock; again when the link's clock changes (a new port).
    const Clock* stampedClock = nullptr;
    int64_t epochAtZeroNs = 0;
    bool failedOnce = false;
    // While the pieces of a packet go out: every frame since its first, in
    // order, and the pieces sent so far as one write.
    std::vector<Held> held;
    std::vector<uint8_t> heldSent;
};
