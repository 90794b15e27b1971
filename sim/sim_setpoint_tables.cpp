#include "sim/sim_setpoint_tables.h"

#include "core/crc16.h"
#include "core/firmware_constants.h"

namespace {

constexpr uint16_t kCodeSerial = 0x0221;
constexpr uint16_t kCodeElementWrite = 0x5812;
constexpr uint16_t kCodeRecord = 0x5820;
constexpr uint16_t kCodeRestoreDefaults = 0x5822;
constexpr uint16_t kCodeCalculateCrcs = 0x5823;
constexpr uint16_t kCodeTableRead = 0x5824;

constexpr int kTables = 10;

// Factory lengths of the ten tables, all well inside the 100 elements a
// table-read answer can carry.
constexpr size_t kTableLength[kTables] = {12, 10, 16, 20, 12, 24, 32, 16, 10, 8};

// A few recognisable leading values (set values, limits, gains); the rest of
// each table is filled by a fixed formula so every run starts alike.
constexpr uint16_t kLeading[kTables][4] = {
    {1, 300, 1200, 5},           // owner: enable, cut-in delay, ...
    {2, 2400, 2640, 60},         // installer: nominal and upper grid voltage
    {3, 450, 620, 1500},         // tech
    {2400, 2112, 2640, 5950},    // grid: volts x10, under/over limits, Hz x100
    {65531, 12, 65535, 1024},    // calibration offsets, some negative
    {4, 3000, 65000, 17},        // factory
    {0, 150, 400, 900},          // power curve points
    {70, 75, 80, 85},            // tip-speed ratio x10
    {500, 1000, 1500, 2000},     // XDC
    {9000, 9500, 10000, 10500},  // maxima
};

// The t word of a table-read answer is the inverter's own value for the
// table.  table-t=0: every table answers its own number; 1 (the default site):
// Grid answers 2 and S answers 6; 2: every table answers another value than
// its number.
constexpr uint16_t kOwnT[kTables] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8};
constexpr bool kDefaultOwnT[kTables] = {false, false, false, true,  false,
                                        false, false, true,  false, false};

uint16_t answerTWord(int table, int64_t mode) {
    const bool own = mode == 2 || (mode == 1 && kDefaultOwnT[table]);
    return own ? kOwnT[table] : static_cast<uint16_t>(table);
}

uint16_t factoryValue(int table, size_t index) {
    if (index < 4) return kLeading[table][index];
    return static_cast<uint16_t>(100 * (table + 1) + 37 * index % 1000);
}

// CRC-16/ARC over the table's words, each sent low byte first.
uint16_t wordsCrc(const std::vector<uint16_t>& words) {
    Crc16 crc;
    for (uint16_t w : words) {
        crc.update(static_cast<uint8_t>(w & 0xFF));
        crc.update(static_cast<uint8_t>(w >> 8));
    }
    return crc.value();
}

}  // namespace

SimSetpointTables::SimSetpointTables(const SimOptions& options) : constants(options.constants) {
    for (int n = 0; n < kTables; ++n) {
        for (size_t i = 0; i < kTableLength[n]; ++i) defaults[n].push_back(factoryValue(n, i));
        tables[n] = defaults[n];
        crcs[n] = wordsCrc(tables[n]);
        answerT[n] = answerTWord(n, options.integer("table-t", 1));
    }
    failingWrite = options.integer("spwrite-fail", 0);
    lostWrite = options.integer("spwrite-lost", 0);
}

uint16_t SimSetpointTables::tableCrc(int n) const {
    return n >= 0 && n < kTables ? crcs[n] : 0;
}

// Element write 0x5812, words: table, index, value.  Only existing elements
// can be written; a write outside a table goes unanswered, so the tool sees a
// failed write instead of a success that changed nothing.
bool SimSetpointTables::writeElement(const SimRequest& request) {
    ++writesSeen;
    if (failingWrite > 0 && writesSeen == failingWrite) return false;
    const auto words = request.words();
    if (words.size() < 3 || words[0] >= kTables) return false;
    std::vector<uint16_t>& table = tables[words[0]];
    if (words[1] >= table.size()) return false;
    // A write acknowledged but not stored, as a reset or a full store queue
    // leaves it: only reading the table back shows it.
    if (lostWrite > 0 && writesSeen == lostWrite) return true;
    table[words[1]] = words[2];
    return true;
}

bool SimSetpointTables::handle(const SimRequest& request, SimReply& reply) {
    reply.send = false;
    reply.payload.clear();
    switch (request.code) {
        case kCodeTableRead: {
            // Answer: t | len | len elements, each a 16-bit word, low byte
            // first.
            const auto words = request.words();
            if (words.empty() || words[0] >= kTables) return true;
            const std::vector<uint16_t>& table = tables[words[0]];
            reply.word(answerT[words[0]]);
            reply.word(static_cast<uint16_t>(table.size()));
            for (uint16_t value : table) reply.word(value);
            reply.send = true;
            return true;
        }
        case kCodeElementWrite:
            reply.send = writeElement(request);
            return true;
        case kCodeRestoreDefaults:
            if (request.payload.size() >= 2 && request.word(0) == constants.spDefaultGuard) {
                for (int n = 0; n < kTables; ++n) tables[n] = defaults[n];
                reply.send = true;
            }
            return true;
        case kCodeCalculateCrcs:
            for (int n = 0; n < kTables; ++n) crcs[n] = wordsCrc(tables[n]);
            reply.send = true;
            return true;
        case kCodeRecord:
            if (request.payload.size() >= 4 && request.word(0) == constants.spRecordGuard &&
                request.word(1) == 1) {
                ++recordCount;
                reply.send = true;
            }
            return true;
        case kCodeSerial:
            if (request.payload.size() >= 4) {
                serialNumber = static_cast<uint32_t>(request.word(0)) |
                               (static_cast<uint32_t>(request.word(1)) << 16);
                reply.send = true;
            }
            return true;
        default:
            return false;
    }
}
