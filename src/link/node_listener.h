#pragma once
#include <cstdint>

// Receiver of node records from node discovery and node identification frames.
class NodeListener {
  public:
    virtual bool onNode(uint32_t serialHigh, uint32_t serialLow, uint16_t networkAddress,
                        const char* name, uint32_t deviceType) = 0;
    virtual ~NodeListener() = default;
};
