#include "protocol/traffic_recorder.h"

#include <cstdio>

#include "protocol/recorded_frame_masking.h"

namespace {
constexpr int64_t kNsPerUs = 1000;
constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kUsPerSecond = 1000000;
// The comment of a received frame the assembler dropped.
constexpr const char* kWrongChecksum = "checksum wrong: dropped by turbinectl";
}  // namespace

TrafficRecorder::TrafficRecorder(RadioLink& radioLink, const FirmwareConstants& firmware)
    : link(radioLink), constants(firmware) {}

TrafficRecorder::~TrafficRecorder() {
    close();
}

PcapngWriteResult TrafficRecorder::open(const std::string& file, const SectionInfo& section) {

    PcapngWriteResult result = writer.open(file, section);
    if (result.ok) link.setFrameTap(this);
    return result;
}

PcapngWriteResult TrafficRecorder::close() {
    link.setFrameTap(nullptr);
    if (!writer.isOpen()) return {};
    return writer.close();
}

// The clock's calendar is whole seconds: the moment a clock is first read
// fixes which of its microseconds falls on a calendar second, so the times
// of one clock keep their order and spacing exactly.  On a virtual clock
// that is its own calendar; on the wall's steady clock it is within a second.
uint64_t TrafficRecorder::timestampNs() {
    const Clock& clock = link.clock();
    const int64_t nowUs = clock.nowUs();
    if (stampedClock != &clock) {
        stampedClock = &clock;
        epochAtZeroNs = (clock.calendarSeconds() - nowUs / kUsPerSecond) * kNsPerSecond;
    }
    const int64_t ns = epochAtZeroNs + nowUs * kNsPerUs;
    return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

void TrafficRecorder::write(Direction direction, const ByteView& bytes,
                            const std::string& comment) {
    const PcapngWriteResult result = writer.writePacket(timestampNs(), direction, bytes, comment);
    if (result.ok || failedOnce) return;
    failedOnce = true;
    std::fprintf(stderr, "turbinectl: %s; the recording stops here\n", result.reason.c_str());
}

void TrafficRecorder::framesSent(const ByteView& frames) {
    if (!writer.isOpen()) return;
    for (const RecordedFrame& f : maskSentFrames(frames, constants))
        write(Direction::Outbound, ByteView(f.bytes.data(), static_cast<uint32_t>(f.bytes.size())),
              f.comment);
}

void TrafficRecorder::frameReceived(const ByteView& frame, bool checksumOk) {
    if (!writer.isOpen()) return;
    RecordedFrame f = maskReceivedFrame(frame, constants);
    if (!checksumOk) f.comment = f.comment.empty() ? kWrongChecksum : f.comment + "\n" + kWrongChecksum;
    write(Direction::Inbound, ByteView(f.bytes.data(), static_cast<uint32_t>(f.bytes.size())),
          f.comment);
}
