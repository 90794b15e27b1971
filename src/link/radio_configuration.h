#pragma once
#include <cstdint>

#include "cli/command_args.h"
#include "cli/record_writer.h"
#include "core/byte_buffer.h"
#include "core/byte_reader.h"
#include "link/api_frame_dispatcher.h"
#include "link/node_listener.h"

// Sender of AT commands; true when the answer arrived within the time-out.
class AtChannel {
  public:
    virtual bool sendText(const char* text) = 0;
    virtual ~AtChannel() = default;
    virtual bool send(const ByteView& command) = 0;
};

// The local radio module (API 0x09 for text, 0x08 with parameter bytes).
class LocalAtChannel : public AtChannel {
  public:
    bool sendText(const char* text) override;
    bool send(const ByteView& command) override;
};

// The module of the radio target (remote AT command request, API 0x17).
class RemoteAtChannel : public AtChannel {
  public:
    bool sendText(const char* text) override;
    bool send(const ByteView& command) override;
};

// Prints node records as "# ..." lines and counts them; with a record writer
// (--json) each node is a "zb ls" record instead.
class NodePrinter : public NodeListener {
  public:
    bool onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress, const char* name,
                uint32_t deviceType) override;
    uint32_t nodeCount = 0;
    RecordWriter* records = nullptr;
};

bool targetIsSet();
bool parseAtParameter(ByteBuffer& out, CommandArgs& args);
void printLastFrame(const ApiFrameDispatcher& dispatcher);
void printAtResponse(const ByteView& response);
void printRecord(ByteReader& data, const char* format);
const char* recordFormat(const char* command);
int discoverNodes(int firstWaitUnits);
