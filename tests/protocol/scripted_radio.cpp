#include "scripted_radio.h"

#include <memory>

std::vector<uint8_t> apiFrameBytes(const std::vector<uint8_t>& frameData) {
    std::vector<uint8_t> out = {0x7E, static_cast<uint8_t>(frameData.size() >> 8),
                                static_cast<uint8_t>(frameData.size())};
    uint8_t sum = 0;
    for (uint8_t b : frameData) {
        out.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    out.push_back(static_cast<uint8_t>(0xFF - sum));
    return out;
}

std::vector<uint8_t> txStatusFrame(uint8_t frameId, uint8_t delivery) {
    return apiFrameBytes({0x8B, frameId, 0x10, 0x01, 0x00, delivery, 0x00});
}

std::vector<uint8_t> receivePacketFrame(const std::vector<uint8_t>& radioData) {
    std::vector<uint8_t> data = bytes("90 00 13 a2 00 40 00 01 01 10 01 01");
    data.insert(data.end(), radioData.begin(), radioData.end());
    return apiFrameBytes(data);
}

ScriptedRadio::~ScriptedRadio() {
    stop();
}

bool ScriptedRadio::start(RadioLink& link, Script script) {
    stop();
    script_ = std::move(script);
    pending_.clear();
    line_ = VirtualLine::attach(link, "scripted-radio",
                                [this](const std::vector<uint8_t>& chunk) { take(chunk); });
    return link.connected();
}

void ScriptedRadio::stop() {
    if (line_) line_->detach();
}

void ScriptedRadio::send(const std::vector<uint8_t>& bytes) {
    if (line_) line_->deliver(bytes);
}

std::vector<ApiFrame> ScriptedRadio::frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

void ScriptedRadio::take(const std::vector<uint8_t>& chunk) {
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    for (;;) {
        while (!pending_.empty() && pending_[0] != 0x7E) pending_.erase(pending_.begin());
        if (pending_.size() < 3) return;
        size_t length = (pending_[1] << 8) | pending_[2];
        if (pending_.size() < length + 4) return;
        ApiFrame frame;
        frame.api = length ? pending_[3] : 0;
        if (length > 1) frame.data.assign(pending_.begin() + 4, pending_.begin() + 3 + length);
        pending_.erase(pending_.begin(), pending_.begin() + 4 + length);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(frame);
        }
        if (script_) script_(*this, frame);
    }
}

bool InverterSide::take(const ApiFrame& frame) {
    if (frame.api != 0x10) return false;
    std::vector<uint8_t> data = frame.radioData();
    collected_.insert(collected_.end(), data.begin(), data.end());
    // Complete at an unescaped 10 03.
    for (size_t i = 0; i + 1 < collected_.size(); ++i) {
        if (collected_[i] != 0x10) continue;
        if (collected_[i + 1] == 0x03) {
            request.assign(collected_.begin(), collected_.begin() + i + 2);
            collected_.erase(collected_.begin(), collected_.begin() + i + 2);
            parsed = parseRequest(request);
            return true;
        }
        ++i;  // skip the byte paired with this 0x10
    }
    return false;
}

ScriptedRadio::Script inverterScript(InverterAnswer answer, uint32_t replyAddress) {
    auto inverter = std::make_shared<InverterSide>();
    return [inverter, answer, replyAddress](ScriptedRadio& radio, const ApiFrame& frame) {
        if (frame.api != 0x10) return;
        radio.send(txStatusFrame(frame.frameId()));
        if (!inverter->take(frame)) return;
        std::vector<uint8_t> payload;
        if (!answer(inverter->parsed, payload)) return;
        radio.send(receivePacketFrame(replyFrame(replyAddress, inverter->parsed.code, payload)));
    };
}

std::vector<SentRequest> sentRequests(const std::vector<ApiFrame>& frames) {
    InverterSide inverter;
    std::vector<SentRequest> requests;
    for (const ApiFrame& frame : frames) {
        if (inverter.take(frame)) requests.push_back(inverter.parsed);
    }
    return requests;
}
