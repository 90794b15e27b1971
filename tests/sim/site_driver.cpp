/*
 * Drives a simulated site on a virtual clock and handles the frames the tests exchange with it.
 * send() stamps a frame with the current time, run() moves the clock from one due event to the
 * next and parses what the site writes, and exchange() does one after the other. The free
 * functions work on plain bytes: they build request data, or filter received frames and cut the
 * inverter replies out of their radio data.
 */
#include "site_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/crc16.h"
#include "sim/sim_api_frame.h"
#include "sim/sim_inverter_framing.h"

// A bad option string fails the test, but the site is still built, so the other methods can use it
// without a null check.
SiteDriver::SiteDriver(const std::string& text) {
    std::string error;
    if (!options.parse(text, error)) ADD_FAILURE() << error;
    site = std::make_unique<SimSite>(options, now, kHostStart);
}

void SiteDriver::send(const std::vector<uint8_t>& frameData) {
    auto frame = simApiFrame(frameData);
    site->write(frame.data(), frame.size(), now);
}

std::vector<ReceivedFrame> SiteDriver::run(int64_t forUs) {
    std::vector<ReceivedFrame> frames;
    // The parser lasts for one call, so a frame cut off by the end of a run is not completed by
    // the next one.
    SimApiFrameParser parser;
    const int64_t end = now + forUs;
    for (;;) {
        int64_t next = site->nextDue();
        if (next > end) break;
        // An overdue event is handled at the current time; the clock never steps back.
        now = std::max(now, next);
        uint8_t byte;
        while (site->read(&byte, 1, now) == 1)
            if (parser.feed(byte)) frames.push_back({now, parser.frameData()});
    }
    // The clock ends at the full requested time even if nothing was due, so the next send() is
    // stamped there.
    now = end;
    checksumFailures += parser.checksumFailures;
    return frames;
}

std::vector<ReceivedFrame> SiteDriver::exchange(const std::vector<uint8_t>& frameData,
                                                int64_t forUs) {
    send(frameData);
    return run(forUs);
}

std::vector<uint8_t> transmitRequest(uint8_t frameId, uint64_t dest64, uint16_t dest16,
                                     const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f{0x10, frameId};
    simAppendBig(f, dest64, 8);
    simAppendBig(f, dest16, 2);
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

std::vector<uint8_t> framedRequest(uint16_t code, uint32_t address, uint8_t sequence,
                                   const std::vector<uint16_t>& words, uint16_t security,
                                   uint8_t service) {
    std::vector<uint8_t> packet{
        static_cast<uint8_t>(address),         static_cast<uint8_t>(address >> 8),
        static_cast<uint8_t>(address >> 16),   service,
        static_cast<uint8_t>(sequence & 0x3F), static_cast<uint8_t>(code),
        static_cast<uint8_t>(code >> 8),       static_cast<uint8_t>(security),
        static_cast<uint8_t>(security >> 8)};
    for (uint16_t w : words) {
        packet.push_back(static_cast<uint8_t>(w));
        packet.push_back(static_cast<uint8_t>(w >> 8));
    }
    // The CRC covers the packet before any 0x10 is doubled, as the receiver checks it after
    // unframing.
    Crc16 crc;
    crc.update(ByteView(packet.data(), static_cast<uint32_t>(packet.size())));
    packet.push_back(static_cast<uint8_t>(crc.value()));
    packet.push_back(static_cast<uint8_t>(crc.value() >> 8));
    std::vector<uint8_t> framed{0x10, 0x01};
    // Doubling comes after the CRC is appended, because a CRC byte can be 0x10 too. The 10 of the
    // start and end markers stays single, which is how they differ from data.
    for (uint8_t b : packet) {
        framed.push_back(b);
        if (b == 0x10) framed.push_back(0x10);
    }
    framed.push_back(0x10);
    framed.push_back(0x03);
    return framed;
}

std::vector<uint8_t> radioData(const std::vector<ReceivedFrame>& frames) {
    std::vector<uint8_t> data;
    for (const auto& f : frames)
        if (f.data[0] == 0x90 && f.data.size() > 12)
            data.insert(data.end(), f.data.begin() + 12, f.data.end());
    return data;
}

std::vector<ReceivedFrame> framesOf(const std::vector<ReceivedFrame>& frames, uint8_t api) {
    std::vector<ReceivedFrame> out;
    for (const auto& f : frames)
        if (f.data[0] == api) out.push_back(f);
    return out;
}

// A reply can be spread over several 0x90 frames, so their radio data is joined before it is
// unframed.
std::vector<std::vector<uint8_t>> inverterReplies(const std::vector<ReceivedFrame>& frames) {
    auto data = radioData(frames);
    std::vector<std::vector<uint8_t>> packets, replies;
    SimPacketDeframer deframer;
    deframer.feed(data.data(), data.size(), packets);
    for (auto& p : packets) {
        // Nine header bytes and two CRC bytes are the least a packet has; this also keeps size() -
        // 2 below from wrapping.
        if (p.size() < 11) continue;
        Crc16 crc;
        crc.update(ByteView(p.data(), static_cast<uint32_t>(p.size() - 2)));
        if (crc.value() != (p[p.size() - 2] | (p[p.size() - 1] << 8))) continue;
        p.resize(p.size() - 2);
        replies.push_back(p);
    }
    return replies;
}
