#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/hex_bytes.h"
#include "support/pseudo_terminal.h"

// A radio API frame on the wire around the given frame data: 7E, length,
// data, checksum.  Written independently of TxFrame so that the tests do not
// check the code against itself.
inline std::vector<uint8_t> wireFrame(const std::vector<uint8_t>& frameData) {
    std::vector<uint8_t> out;
    out.reserve(frameData.size() + 4);
    out.push_back(0x7E);
    out.push_back(static_cast<uint8_t>(frameData.size() >> 8));
    out.push_back(static_cast<uint8_t>(frameData.size() & 0xFF));
    uint8_t sum = 0;
    for (uint8_t b : frameData) {
        sum = static_cast<uint8_t>(sum + b);
        out.push_back(b);
    }
    out.push_back(static_cast<uint8_t>(0xFF - sum));
    return out;
}

inline std::vector<uint8_t> wireFrame(const std::string& hex) {
    return wireFrame(bytes(hex));
}

inline std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Plays the local radio module on the master side of a pseudo-terminal, on a
// thread of its own while the code under test waits: for each step it reads
// one complete API frame written by the code, then writes the step's answers,
// each after its delay.
struct PlayerStep {
    struct Answer {
        std::vector<uint8_t> bytes;
        int delayMs = 0;
    };
    std::vector<Answer> answers;
};

class RadioModulePlayer {
  public:
    RadioModulePlayer(PseudoTerminal& terminal, std::vector<PlayerStep> script)
        : pty(terminal), steps(std::move(script)), worker([this] { play(); }) {}
    ~RadioModulePlayer() { finish(); }

    // Waits until every step has been played (or a frame failed to arrive).
    void finish() {
        if (worker.joinable()) worker.join();
    }

    // The frames the code under test wrote, one per step that was reached.
    std::vector<std::vector<uint8_t>> requests;

  private:
    void play() {
        for (const PlayerStep& step : steps) {
            std::vector<uint8_t> frame = pty.read(3, 5000);
            if (frame.size() < 3) return;
            size_t rest = (static_cast<size_t>(frame[1]) << 8 | frame[2]) + 1;
            std::vector<uint8_t> body = pty.read(rest, 5000);
            frame.insert(frame.end(), body.begin(), body.end());
            requests.push_back(frame);
            for (const PlayerStep::Answer& answer : step.answers) {
                if (answer.delayMs) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
                }
                pty.write(answer.bytes);
            }
        }
    }

    PseudoTerminal& pty;
    std::vector<PlayerStep> steps;
    std::thread worker;
};
