#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "inverter_frames.h"
#include "link/radio_link.h"
#include "support/hex_bytes.h"
#include "support/virtual_line.h"

// One radio API frame as the local module receives it.
struct ApiFrame {
    uint8_t api = 0;
    std::vector<uint8_t> data;  // frame data after the API identifier

    uint8_t frameId() const { return data.empty() ? 0 : data[0]; }
    // The radio data of a transmit request (0x10): after the frame id, the
    // 10 address bytes, the radius and the options.
    std::vector<uint8_t> radioData() const {
        return data.size() > 13 ? std::vector<uint8_t>(data.begin() + 13, data.end())
                                : std::vector<uint8_t>();
    }
};

// 7E | length (2) | frame data | checksum
std::vector<uint8_t> apiFrameBytes(const std::vector<uint8_t>& frameData);
// Transmit status (0x8B) for a frame id with the given delivery status.
std::vector<uint8_t> txStatusFrame(uint8_t frameId, uint8_t delivery = 0);
// Receive packet (0x90) from turbine 1's module carrying radio data.
std::vector<uint8_t> receivePacketFrame(const std::vector<uint8_t>& radioData);

// Plays the local radio module at the far end of a virtual line
// (support/virtual_line.h): each complete API frame written by the code under
// test is recorded and handed to the script, which answers through send().
// The script runs inside the write that completed the frame, and the line
// runs on a virtual clock, so what the script sends is there at the next read
// and a frame it leaves unanswered costs its time-out in virtual time only.
class ScriptedRadio {
  public:
    using Script = std::function<void(ScriptedRadio& radio, const ApiFrame& frame)>;

    ScriptedRadio() = default;
    ~ScriptedRadio();

    // Makes the module the run's link port and starts it.
    bool start(RadioLink& link, Script script);
    // The module takes no more frames.
    void stop();
    void send(const std::vector<uint8_t>& bytes);
    std::vector<ApiFrame> frames();

  private:
    void take(const std::vector<uint8_t>& chunk);

    Script script_;
    std::shared_ptr<VirtualLine> line_;
    std::mutex mutex_;
    std::vector<ApiFrame> frames_;
    std::vector<uint8_t> pending_;
};

// Collects the radio data of transmit requests into whole inverter frames, as
// the turbine's radio hands them to its inverter.
class InverterSide {
  public:
    // Adds one transmit request's data; true when an inverter frame is complete,
    // which is then in `request` (raw) and `parsed`.
    bool take(const ApiFrame& frame);

    std::vector<uint8_t> request;
    SentRequest parsed;

  private:
    std::vector<uint8_t> collected_;
};

// What an inverter answers to a request: true with the reply payload, or
// false to stay silent.
using InverterAnswer =
    std::function<bool(const SentRequest& request, std::vector<uint8_t>& payload)>;

// A module and inverter that confirm every transmit frame with a delivered
// status and answer each complete request as `answer` says, with a reply of
// kind 0x80 and the request's code from `replyAddress`.
ScriptedRadio::Script inverterScript(InverterAnswer answer, uint32_t replyAddress = 101);

// The inverter requests among the frames the module received, in order.
std::vector<SentRequest> sentRequests(const std::vector<ApiFrame>& frames);
