#pragma once
#include <cstdint>
#include <vector>

#include "core/firmware_constants.h"
#include "sim/sim_options.h"
#include "sim/sim_request.h"

// The inverter's ten setpoint tables (16-bit words) with plausible defaults;
// answers table read (0x5824; its first word t is the inverter's own per-table
// value, not always the table number, see table-t), element write (0x5812),
// restore defaults
// (0x5822, guard word checked), CRC calculation (0x5823), record (0x5820,
// guard word checked) and serial number change (0x0221).
class SimSetpointTables {
  public:
    explicit SimSetpointTables(const SimOptions& options);

    // True when the code is one of the setpoint requests (the reply is then
    // filled; reply.send false means the request is not answered).
    bool handle(const SimRequest& request, SimReply& reply);

    uint32_t serial() const { return serialNumber; }
    // CRC-16/ARC of table n's words (low byte first), as last calculated by 0x5823.
    uint16_t tableCrc(int n) const;
    int tableCount() const { return 10; }
    const std::vector<uint16_t>& table(int n) const { return tables[n]; }
    bool recorded() const { return recordCount > 0; }
    // Element writes taken so far, answered or not.
    int64_t elementWrites() const { return writesSeen; }

    std::vector<uint16_t> tables[10];
    std::vector<uint16_t> defaults[10];
    uint16_t crcs[10] = {0};
    uint32_t serialNumber = 101;
    int recordCount = 0;

  private:
    bool writeElement(const SimRequest& request);

    int64_t failingWrite = 0;  // spwrite-fail=K: the K-th element write goes unanswered
    int64_t lostWrite = 0;     // spwrite-lost=K: the K-th is acknowledged but not stored
    int64_t writesSeen = 0;
    uint16_t answerT[10] = {0};  // the t word each table's read answer starts with
    FirmwareConstants constants;
};
