#include "sim/sim_api_frame.h"

std::vector<uint8_t> simApiFrame(const std::vector<uint8_t>& frameData) {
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

void SimApiFrameParser::reset() {
    state = State::Hunt;
    data.clear();
}

bool SimApiFrameParser::feed(uint8_t byte) {
    switch (state) {
        case State::Hunt:
            if (byte == 0x7E) state = State::LengthHigh;
            return false;
        case State::LengthHigh:
            length = static_cast<uint32_t>(byte) << 8;
            state = State::LengthLow;
            return false;
        case State::LengthLow:
            length |= byte;
            data.clear();
            sum = 0;
            state = length == 0 ? State::Hunt : State::Data;
            return false;
        case State::Data:
            data.push_back(byte);
            sum = static_cast<uint8_t>(sum + byte);
            if (data.size() == length) state = State::Checksum;
            return false;
        case State::Checksum:
            state = State::Hunt;
            if (static_cast<uint8_t>(sum + byte) == 0xFF) return true;
            ++checksumFailures;
            data.clear();
            return false;
    }
    return false;
}
