#include "setpoints/setpoint_file.h"

#include "cli/command_args.h"

namespace {

constexpr size_t kFieldSize = 32;

struct FieldNumber {
    int64_t value = 0;   // saturated, far beyond any sensible count
    uint16_t low16 = 0;  // the value modulo 65536, so -1 gives 65535
};

// Optional sign, then decimal digits up to the first other character; no
// digits gives 0.
FieldNumber readFieldNumber(const char* field) {
    constexpr int64_t kSaturation = 1000000000;
    const char* p = field;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t magnitude = 0;
    uint32_t low = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        low = (low * 10 + static_cast<uint32_t>(digit)) & 0xFFFF;
        if (magnitude < kSaturation) magnitude = magnitude * 10 + digit;
    }
    FieldNumber number;
    number.value = negative ? -magnitude : magnitude;
    number.low16 = static_cast<uint16_t>(negative ? (0x10000 - low) & 0xFFFF : low);
    return number;
}

// The next field, or an empty one at the end of the line.
void nextField(char* field, const char*& position) {
    if (*position == '\0') {
        field[0] = '\0';
        return;
    }
    extractWord(field, position, kFieldSize, ',');
}

}  // namespace

bool readSetpointFileLine(const char* line, SetpointFileLine& out) {
    const char* position = line;
    while (*position == ' ' || *position == '\t' || *position == '\r' || *position == '\n') {
        ++position;
    }
    if (*position == '\0' || *position == ';') return false;

    char field[kFieldSize];
    nextField(field, position);
    // The table is named by the first character alone, so "Grid" is table 3.
    const char letter[2] = {field[0], '\0'};
    const int table = setpointTableIndex(letter);
    if (table < 0 || *position == '\0') return false;
    out.letter = field[0];
    out.table = table;

    nextField(field, position);
    int64_t count = readFieldNumber(field).value;
    // No table holds more than 100 elements; a larger count would only send
    // writes the inverter refuses, 100 ms apiece.
    if (count < 0) count = 0;
    if (count > kSetpointTableMaxElements) count = kSetpointTableMaxElements;
    out.count = static_cast<int>(count);
    for (int index = 0; index < out.count; ++index) {
        nextField(field, position);
        out.values[index] = readFieldNumber(field).low16;
    }
    return true;
}

std::vector<SetpointFileLine> readSetpointFileLines(FILE* file) {
    std::vector<SetpointFileLine> lines;
    if (!file) return lines;
    char text[kSetpointFileLineSize];
    SetpointFileLine line;
    while (fgets(text, sizeof text, file)) {
        if (readSetpointFileLine(text, line)) lines.push_back(line);
    }
    return lines;
}
