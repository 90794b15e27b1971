#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/pseudo_terminal.h"

// One inverter request as it arrived on the wire.
struct SeenRequest {
    uint32_t address = 0;
    uint8_t service = 0;
    uint16_t code = 0;
    std::vector<uint16_t> words;
    bool crcOk = false;
    std::chrono::steady_clock::time_point at;
};

// What the fake answers: nothing (send false) or a reply with these words.
struct FakeReply {
    bool send = true;
    std::vector<uint16_t> words;
};

// Plays the local radio module and one inverter (address 101) on the master
// side of a real pseudo-terminal, with the link of the code under test
// connected to the slave side.  Every inverter request is recorded and
// answered by `answer`, which runs on the fake's own thread.
class FakeInverter {
  public:
    using Answer = std::function<FakeReply(const SeenRequest&)>;

    static constexpr uint32_t kOwnAddress = 101;

    explicit FakeInverter(Answer answer);
    ~FakeInverter();
    FakeInverter(const FakeInverter&) = delete;
    FakeInverter& operator=(const FakeInverter&) = delete;

    bool connected() const { return linked; }
    std::vector<SeenRequest> requests();
    void clearRequests();

  private:
    void run();
    void takeFrame(const std::vector<uint8_t>& frameData);
    void reply(const SeenRequest& request, uint8_t sequence, const FakeReply& answer);

    PseudoTerminal pty;
    Answer answer;
    std::mutex lock;
    std::vector<SeenRequest> seen;
    std::vector<uint8_t> input;
    bool linked = false;
    bool stopping = false;
    std::thread worker;
};

// The setpoint side of an inverter: tables of 16-bit words that answer the
// table read and take element writes, and plain answers for the other
// setpoint requests.  Element writes whose number (from 1) is listed in
// failWrites, or that fall outside a table, go unanswered.
struct TableInverter {
    std::vector<uint16_t> tables[10];
    std::vector<int> failWrites;
    int writes = 0;

    // Answers the setpoint codes; other codes get an empty reply.
    FakeReply answer(const SeenRequest& request);
};
