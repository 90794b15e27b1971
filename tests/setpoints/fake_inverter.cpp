/*
 * Answers requests on the master side of a pseudo-terminal, as a radio module with an inverter
 * behind it would. A worker thread gathers bytes, cuts them into API frames, unwraps the packet in
 * a transmit request, records it and, unless the callback declines, writes back a framed reply.
 * The record and the stop flag are shared with the caller's thread under one mutex. A separate
 * table model can serve as the callback and keeps written elements for later reads.
 */
#include "fake_inverter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "core/crc16.h"
#include "link/connection.h"
#include "link/link.h"

namespace {

constexpr uint8_t kTransmitRequest = 0x10;
constexpr uint8_t kReceivePacket = 0x90;
// Frame data of a transmit request before the radio data: api, frame id,
// 64-bit and 16-bit destination, radius, options.
constexpr size_t kTransmitHeader = 14;

// 10 01 | packet, 0x10 doubled | 10 03  ->  packet
std::vector<uint8_t> deframe(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packet;
    bool started = false;
    bool escape = false;
    for (uint8_t b : data) {
        // The byte after a 0x10 decides its meaning: 10 01 65 10 10 10 03 yields 65 10. Input that
        // ends before 10 03 yields nothing, which takeFrame drops as too short.
        if (escape) {
            escape = false;
            if (b == 0x01 || b == 0x02) {
                packet.clear();
                started = true;
            } else if (b == 0x03) {
                return started ? packet : std::vector<uint8_t>{};
            } else if (b == 0x10 && started) {
                packet.push_back(b);
            }
        } else if (b == 0x10) {
            escape = true;
        } else if (started) {
            packet.push_back(b);
        }
    }
    return {};
}

void appendFramed(std::vector<uint8_t>& out, uint8_t b) {
    out.push_back(b);
    if (b == 0x10) out.push_back(b);
}

}  // namespace

FakeInverter::FakeInverter(Answer a) : answer(std::move(a)) {
    // Without a terminal no thread is started, hence the joinable() test in the destructor.
    if (!pty.ok()) return;
    linked = connectDevice(pty.slavePath().c_str(), 115200);
    worker = std::thread([this] { run(); });
}

FakeInverter::~FakeInverter() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    // The mutex must be free by now: the worker takes it to see the flag, and a join under it
    // would never return.
    if (worker.joinable()) worker.join();
    delete currentLink;
    currentLink = nullptr;
}

std::vector<SeenRequest> FakeInverter::requests() {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

void FakeInverter::clearRequests() {
    std::lock_guard<std::mutex> guard(lock);
    seen.clear();
}

void FakeInverter::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) return;
        }
        pollfd p{pty.master, POLLIN, 0};
        // The 10 ms limit brings the loop back to the stop flag even on a silent line.
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        uint8_t chunk[512];
        const ssize_t n = ::read(pty.master, chunk, sizeof chunk);
        if (n <= 0) continue;
        input.insert(input.end(), chunk, chunk + n);
        // Cut whole API frames: 7E | length (2, MSB first) | data | checksum.
        for (;;) {
            // Bytes ahead of the next 7E are dropped. A frame takes length + 4 bytes, so with a
            // length of 20 anything under 24 bytes stays buffered until a later read completes it.
            auto start = std::find(input.begin(), input.end(), 0x7E);
            input.erase(input.begin(), start);
            if (input.size() < 3) break;
            const size_t length = (input[1] << 8) | input[2];
            if (input.size() < length + 4) break;
            std::vector<uint8_t> frameData(input.begin() + 3, input.begin() + 3 + length);
            input.erase(input.begin(), input.begin() + length + 4);
            takeFrame(frameData);
        }
    }
}

void FakeInverter::takeFrame(const std::vector<uint8_t>& frameData) {
    if (frameData.size() <= kTransmitHeader || frameData[0] != kTransmitRequest) return;
    std::vector<uint8_t> radioData;
    radioData.reserve(frameData.size() - kTransmitHeader);
    for (size_t i = kTransmitHeader; i < frameData.size(); ++i) radioData.push_back(frameData[i]);
    const std::vector<uint8_t> packet = deframe(radioData);
    // Nine header bytes and two CRC bytes are the minimum, which also keeps size() - 2 below from
    // wrapping.
    if (packet.size() < 11) return;
    SeenRequest request;
    request.address = packet[0] | (packet[1] << 8) | (packet[2] << 16);
    request.service = packet[3];
    request.code = static_cast<uint16_t>(packet[5] | (packet[6] << 8));
    // Words lie between byte 9 and the CRC: a 17-byte packet gives three, at 9, 11 and 13. An odd
    // byte left over is ignored.
    for (size_t i = 9; i + 1 < packet.size() - 2; i += 2) {
        request.words.push_back(static_cast<uint16_t>(packet[i] | (packet[i + 1] << 8)));
    }
    Crc16 crc;
    crc.update(ByteView(packet.data(), static_cast<uint32_t>(packet.size() - 2)));
    request.crcOk = crc.value() == (packet[packet.size() - 2] | (packet[packet.size() - 1] << 8));
    request.at = std::chrono::steady_clock::now();
    FakeReply response;
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(request);
        // The callback runs with the mutex held, so it must not call requests() or
        // clearRequests(), which lock it again.
        response = answer ? answer(request) : FakeReply{};
    }
    // The low six bits of byte 4 go back as the sequence with 0x80 set: 5 returns as 0x85.
    if (response.send) reply(request, packet[4] & 0x3F, response);
}

// Reply packet inside a receive-packet frame:
//   7E | len | 90 | source 64 (8) | source 16 (2) | options | 10 01 packet 10 03 | checksum
void FakeInverter::reply(const SeenRequest& request, uint8_t sequence, const FakeReply& response) {
    std::vector<uint8_t> packet = {static_cast<uint8_t>(kOwnAddress & 0xFF),
                                   static_cast<uint8_t>((kOwnAddress >> 8) & 0xFF),
                                   static_cast<uint8_t>(kOwnAddress >> 16),
                                   10,
                                   static_cast<uint8_t>(sequence | 0x80),
                                   static_cast<uint8_t>(request.code & 0xFF),
                                   static_cast<uint8_t>(request.code >> 8),
                                   0,
                                   0};
    for (uint16_t w : response.words) {
        packet.push_back(static_cast<uint8_t>(w & 0xFF));
        packet.push_back(static_cast<uint8_t>(w >> 8));
    }
    Crc16 crc;
    crc.update(ByteView(packet.data(), static_cast<uint32_t>(packet.size())));
    // The CRC is taken before doubling; its own bytes are doubled later if they equal 0x10.
    packet.push_back(static_cast<uint8_t>(crc.value() & 0xFF));
    packet.push_back(static_cast<uint8_t>(crc.value() >> 8));

    // Turbine 1's radio module 0013A200 40000101, network address 1001.
    std::vector<uint8_t> data = {kReceivePacket, 0x00, 0x13, 0xA2, 0x00, 0x40,
                                 0x00,           0x01, 0x01, 0x10, 0x01, 0x01};
    data.push_back(0x10);
    data.push_back(0x01);
    for (uint8_t b : packet) appendFramed(data, b);
    data.push_back(0x10);
    data.push_back(0x03);

    std::vector<uint8_t> frame = {0x7E, static_cast<uint8_t>(data.size() >> 8),
                                  static_cast<uint8_t>(data.size() & 0xFF)};
    uint8_t sum = 0;
    for (uint8_t b : data) {
        frame.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    // Data sum and checksum together end in 0xFF: a sum ending in 0x34 gives 0xCB.
    frame.push_back(static_cast<uint8_t>(0xFF - sum));
    pty.write(frame);
}

FakeReply TableInverter::answer(const SeenRequest& request) {
    const auto word = [&](size_t i) -> uint16_t {
        // A word the request lacks counts as 0, so a table read without words gets table 0.
        return i < request.words.size() ? request.words[i] : 0;
    };
    FakeReply response;
    switch (request.code) {
        case 0x5824: {
            if (word(0) >= 10) return {false, {}};
            const auto& table = tables[word(0)];
            response.words.push_back(word(0));
            response.words.push_back(static_cast<uint16_t>(table.size()));
            response.words.insert(response.words.end(), table.begin(), table.end());
            return response;
        }
        case 0x5812: {
            // Counted before the checks, so unanswered writes use up a number too: with failWrites
            // {2} the second write is refused and the third is judged on its own table and
            // element.
            ++writes;
            const bool refused =
                std::find(failWrites.begin(), failWrites.end(), writes) != failWrites.end();
            if (refused || word(0) >= 10 || word(1) >= tables[word(0)].size()) return {false, {}};
            tables[word(0)][word(1)] = word(2);
            return response;
        }
        default:
            return response;
    }
}
