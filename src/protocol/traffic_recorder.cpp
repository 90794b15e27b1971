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
    // An unfinished packet's pieces would show its security code: only the
    // received frames are kept.
    for (const Held& h : held)
        if (h.direction == Direction::Inbound)
            write(h.direction, ByteView(h.bytes.data(), static_cast<uint32_t>(h.bytes.size())),
                  h.comment);
    held.clear();
    heldSent.clear();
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
    writePacketAt(timestampNs(), direction, std::vector<uint8_t>(bytes.begin(), bytes.end()),
                  comment);
}

void TrafficRecorder::writePacketAt(uint64_t ns, Direction direction,
                                    const std::vector<uint8_t>& bytes, const std::string& comment) {
    const PcapngWriteResult result = writer.writePacket(
        ns, direction, ByteView(bytes.data(), static_cast<uint32_t>(bytes.size())), comment);
    if (result.ok || failedOnce) return;
    failedOnce = true;
    std::fprintf(stderr, "turbinectl: %s; the recording stops here\n", result.reason.c_str());
}

void TrafficRecorder::framesSent(const ByteView& frames) {
    if (!writer.isOpen()) return;
    if (held.empty() && !endsInsidePacket(frames)) {
        for (const RecordedFrame& f : maskSentFrames(frames, constants))
            write(Direction::Outbound,
                  ByteView(f.bytes.data(), static_cast<uint32_t>(f.bytes.size())), f.comment);
        return;
    }
    held.push_back(Held{Direction::Outbound,
                        std::vector<uint8_t>(frames.begin(), frames.end()),
                        {},
                        timestampNs()});
    heldSent.insert(heldSent.end(), frames.begin(), frames.end());
    if (!endsInsidePacket(ByteView(heldSent.data(), static_cast<uint32_t>(heldSent.size()))))
        writeHeld();
}

// The pieces masked as one write, dealt back to the writes they came in
// (masking keeps the count of frames), between the received frames.
void TrafficRecorder::writeHeld() {
    const std::vector<RecordedFrame> masked = maskSentFrames(
        ByteView(heldSent.data(), static_cast<uint32_t>(heldSent.size())), constants);
    size_t next = 0;
    for (const Held& h : held) {
        if (h.direction == Direction::Inbound) {
            writePacketAt(h.timestampNs, h.direction, h.bytes, h.comment);
            continue;
        }
        const size_t count =
            maskSentFrames(ByteView(h.bytes.data(), static_cast<uint32_t>(h.bytes.size())),
                           constants)
                .size();
        for (size_t i = 0; i < count && next < masked.size(); ++i, ++next)
            writePacketAt(h.timestampNs, Direction::Outbound, masked[next].bytes,
                          masked[next].comment);
    }
    held.clear();
    heldSent.clear();
}

void TrafficRecorder::frameReceived(const ByteView& frame, bool checksumOk) {
    if (!writer.isOpen()) return;
    RecordedFrame f = maskReceivedFrame(frame, constants);
    if (!checksumOk)
        f.comment = f.comment.empty() ? kWrongChecksum : f.comment + "\n" + kWrongChecksum;
    if (!held.empty()) {
        held.push_back(Held{Direction::Inbound, std::move(f.bytes), f.comment, timestampNs()});
        return;
    }
    write(Direction::Inbound, ByteView(f.bytes.data(), static_cast<uint32_t>(f.bytes.size())),
          f.comment);
}
