#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The radio module's API frame, as the local module reads and writes it on
// the serial line:
//   7E | len hi | len lo | frame data (len bytes, API id first) | checksum
// checksum = 0xFF - (sum of the frame data bytes & 0xFF).  Nothing is
// escaped; the receiver finds the end of a frame by its length only.
std::vector<uint8_t> simApiFrame(const std::vector<uint8_t>& frameData);

// Cuts the byte stream from the workstation into frames.  Bytes before a
// start delimiter are dropped; a frame with a wrong checksum is dropped, as
// the module does (it answers nothing); a length of 0 describes no frame and
// sends the parser back to hunting for a start delimiter.
class SimApiFrameParser {
  public:
    // Takes one byte; true when it completed a valid frame, whose frame data
    // (API id first) is then in frameData().
    bool feed(uint8_t byte);
    const std::vector<uint8_t>& frameData() const { return data; }
    void reset();

    uint32_t checksumFailures = 0;

  private:
    enum class State { Hunt, LengthHigh, LengthLow, Data, Checksum };
    State state = State::Hunt;
    uint32_t length = 0;
    uint8_t sum = 0;
    std::vector<uint8_t> data;
};

// Big-endian helpers for the radio frames.
inline void simAppendBig(std::vector<uint8_t>& out, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline uint64_t simReadBig(const std::vector<uint8_t>& in, size_t at, int count) {
    uint64_t v = 0;
    for (size_t i = 0; i < static_cast<size_t>(count) && at + i < in.size(); ++i)
        v = (v << 8) | in[at + i];
    return v;
}
