#include "support/scripted_inverter_site.h"

#include <algorithm>

#include "core/crc16.h"

namespace {

constexpr uint8_t kTransmitRequest = 0x10;
constexpr uint8_t kTransmitStatus = 0x8B;
constexpr uint8_t kReceivePacket = 0x90;
constexpr size_t kMaxRadioData = 72;
// Frame data of a transmit request before the radio data: api, frame id,
// 64-bit and 16-bit destination, radius, options.
constexpr size_t kTransmitHeader = 14;

// True when the data holds a 10 03 pair outside a doubled 10.
bool frameEnds(const std::vector<uint8_t>& data) {
    bool escape = false;
    for (uint8_t b : data) {
        if (escape) {
            if (b == 0x03) return true;
            escape = false;
        } else if (b == 0x10) {
            escape = true;
        }
    }
    return false;
}

// 10 01 | packet, 0x10 doubled | 10 03  ->  packet
std::vector<uint8_t> deframe(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packet;
    bool started = false;
    bool escape = false;
    for (uint8_t b : data) {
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

// 7E | length (2, MSB first) | frame data | 0xFF - sum of the frame data
std::vector<uint8_t> apiFrame(const std::vector<uint8_t>& frameData) {
    std::vector<uint8_t> frame;
    frame.reserve(frameData.size() + 4);
    frame.push_back(0x7E);
    frame.push_back(static_cast<uint8_t>(frameData.size() >> 8));
    frame.push_back(static_cast<uint8_t>(frameData.size() & 0xFF));
    uint8_t sum = 0;
    for (uint8_t b : frameData) {
        frame.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    frame.push_back(static_cast<uint8_t>(0xFF - sum));
    return frame;
}

}  // namespace

ScriptedInverterSite::ScriptedInverterSite(RadioLink& radio, Answer a)
    : answer(std::move(a)), link(radio) {
    line = VirtualLine::attach(link, "scripted-site",
                               [this](const std::vector<uint8_t>& written) { take(written); });
}

ScriptedInverterSite::~ScriptedInverterSite() {
    line->detach();
    link.drop();
}

std::vector<SeenRequest> ScriptedInverterSite::requests() {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

void ScriptedInverterSite::clearRequests() {
    std::lock_guard<std::mutex> guard(lock);
    seen.clear();
}

void ScriptedInverterSite::take(const std::vector<uint8_t>& written) {
    input.insert(input.end(), written.begin(), written.end());
    // Cut whole API frames: 7E | length (2, MSB first) | data | checksum.
    for (;;) {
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

void ScriptedInverterSite::takeFrame(const std::vector<uint8_t>& frameData) {
    if (frameData.size() <= kTransmitHeader || frameData[0] != kTransmitRequest) return;
    radioData.insert(radioData.end(), frameData.begin() + kTransmitHeader, frameData.end());

    SeenRequest request;
    FakeReply response = FakeReply::none();
    uint8_t sequence = 0;
    if (frameEnds(radioData)) {
        const std::vector<uint8_t> packet = deframe(radioData);
        radioData.clear();
        if (packet.size() >= 11) {
            request.address = packet[0] | (packet[1] << 8) | (packet[2] << 16);
            request.service = packet[3];
            sequence = packet[4] & 0x3F;
            request.code = static_cast<uint16_t>(packet[5] | (packet[6] << 8));
            request.payload.assign(packet.begin() + 9, packet.end() - 2);
            Crc16 crc;
            crc.update(ByteView(packet.data(), static_cast<uint32_t>(packet.size() - 2)));
            request.crcOk =
                crc.value() == (packet[packet.size() - 2] | (packet[packet.size() - 1] << 8));
            request.at = std::chrono::steady_clock::time_point(
                std::chrono::microseconds(line->clock.nowUs()));
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back(request);
            response = answer ? answer(request) : FakeReply{};
        }
    }
    // Transmit status: frame id | network address FFFE | retries 0 | delivered | no discovery
    line->deliver(apiFrame({kTransmitStatus, frameData[1], 0xFF, 0xFE, 0, 0, 0}));
    if (response.send) reply(request, sequence, response);
}

// Reply packet:
//   address (3) | service | sequence + kind 0x80 | code (2) | security 0 (2) | payload | CRC (2)
// framed 10 01 ... 10 03 with 0x10 doubled, in receive packets from turbine
// 1's radio module (0013A200 40000101, network 1001) of at most 72 data bytes.
void ScriptedInverterSite::reply(const SeenRequest& request, uint8_t sequence,
                                 const FakeReply& response) {
    // A turbine answers with its own address, which is the one a request
    // names unless it is a broadcast (0) or in the bootloader form.
    const uint32_t from =
        request.address == 0 || request.address == 0xFFFFBB ? kOwnAddress : request.address;
    std::vector<uint8_t> packet = {static_cast<uint8_t>(from & 0xFF),
                                   static_cast<uint8_t>((from >> 8) & 0xFF),
                                   static_cast<uint8_t>(from >> 16),
                                   10,
                                   static_cast<uint8_t>(sequence | 0x80),
                                   static_cast<uint8_t>(request.code & 0xFF),
                                   static_cast<uint8_t>(request.code >> 8),
                                   0,
                                   0};
    packet.insert(packet.end(), response.payload.begin(), response.payload.end());
    Crc16 crc;
    crc.update(ByteView(packet.data(), static_cast<uint32_t>(packet.size())));
    packet.push_back(static_cast<uint8_t>(crc.value() & 0xFF));
    packet.push_back(static_cast<uint8_t>(crc.value() >> 8));

    std::vector<uint8_t> framed = {0x10, 0x01};
    for (uint8_t b : packet) {
        framed.push_back(b);
        if (b == 0x10) framed.push_back(b);
    }
    framed.push_back(0x10);
    framed.push_back(0x03);

    std::vector<uint8_t> wire;
    for (size_t at = 0; at < framed.size(); at += kMaxRadioData) {
        std::vector<uint8_t> data = {kReceivePacket, 0x00, 0x13, 0xA2, 0x00, 0x40,
                                     0x00,           0x01, 0x01, 0x10, 0x01, 0x01};
        const size_t n = std::min(kMaxRadioData, framed.size() - at);
        data.insert(data.end(), framed.begin() + at, framed.begin() + at + n);
        const std::vector<uint8_t> frame = apiFrame(data);
        wire.insert(wire.end(), frame.begin(), frame.end());
    }
    line->deliver(wire);
}
