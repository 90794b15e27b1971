#pragma once
#include <cstdint>
#include <functional>

#include "cli/command_args.h"
#include "cli/record_writer.h"
#include "core/byte_buffer.h"
#include "core/byte_reader.h"
#include "link/api_frame_dispatcher.h"
#include "link/node_listener.h"
#include "link/radio_address.h"
#include "link/radio_link.h"

// Sender of AT commands over the radio link; true when the answer arrived
// within timeoutMs.
class AtChannel {
  public:
    AtChannel(RadioLink& link, int timeoutMs) : link(link), timeoutMs(timeoutMs) {}
    virtual ~AtChannel() = default;
    virtual bool sendText(const char* text) = 0;
    virtual bool send(const ByteView& command) = 0;

  protected:
    RadioLink& link;
    int timeoutMs;
};

// The local radio module (API 0x09 for text, 0x08 with parameter bytes).
class LocalAtChannel : public AtChannel {
  public:
    using AtChannel::AtChannel;
    bool sendText(const char* text) override;
    bool send(const ByteView& command) override;
};

// A remote radio module (remote AT command request, API 0x17).
class RemoteAtChannel : public AtChannel {
  public:
    RemoteAtChannel(RadioLink& link, const RadioAddress& module, int timeoutMs)
        : AtChannel(link, timeoutMs), module(module) {}
    bool sendText(const char* text) override;
    bool send(const ByteView& command) override;

  private:
    RadioAddress module;
};

// Writes each node as it is heard, a "zb ls" record and its "# ..." line
// (cli/command_output.h chooses), and counts them.
class NodePrinter : public NodeListener {
  public:
    bool onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress, const char* name,
                uint32_t deviceType) override;
    uint32_t nodeCount = 0;
    RecordWriter* records = nullptr;
    uint32_t turbine = 0;  // the target turbine the records name
};

bool parseAtParameter(ByteBuffer& out, CommandArgs& args);
// One round of node discovery: every answer ends one wait; after the first
// the round goes on while answers keep coming within 600 ms, or within
// kKnownSiteGraceMs once `complete` says every expected node has answered.
// The number of answers; -1 when the request could not be sent.
inline constexpr int kKnownSiteGraceMs = 100;
int discoverNodes(RadioLink& link, int firstWaitUnits,
                  const std::function<bool()>& complete = nullptr);
