#include "setpoints/setpoint_file_loader.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "cli/command_args.h"
#include "core/interrupt.h"
#include "setpoints/setpoint_requests.h"
#include "setpoints/setpoint_table_names.h"

namespace {

// A line holds at most 1023 characters; the rest of a longer line is read as
// the next line.
constexpr int kLineSize = 1024;
constexpr size_t kFieldSize = 32;
// The inverter needs time to store each element before the next write.
constexpr auto kElementPause = std::chrono::milliseconds(100);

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

// A table line is read whole before its first write, so how far a line is
// read never depends on how its writes go.
struct TableLine {
    char letter = 0;
    int table = -1;
    int count = 0;
    uint16_t values[kSetpointTableMaxElements] = {};
};

// False when the line is blank, a comment, names no table or ends after its
// first field.
bool readTableLine(const char* line, TableLine& out) {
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

enum class LineResult { Skipped, Empty, Applied, WriteFailed };

LineResult applyLine(const char* line, SetpointFileLoad& load, LoadProgress progress) {
    TableLine parsed;
    if (!readTableLine(line, parsed)) return LineResult::Skipped;

    const bool dots = progress == LoadProgress::Dots;
    if (dots) printf("%c: ", parsed.letter);
    LineResult result = parsed.count > 0 ? LineResult::Applied : LineResult::Empty;
    for (int index = 0; index < parsed.count; ++index) {
        const ExchangeResult written =
            setSetpointElement(parsed.table, index, parsed.values[index]);
        if (!written) {
            result = LineResult::WriteFailed;
            if (load.failedElement < 0) {
                load.failedLetter = parsed.letter;
                load.failedElement = index;
                load.failure = written;
            }
            break;
        }
        ++load.elementsWritten;
        if (dots) {
            fputs(".", stdout);
            fflush(stdout);
        }
        if (index + 1 < parsed.count) interruptiblePause(static_cast<int>(kElementPause.count()));
    }
    if (dots) {
        fputs("\n", stdout);
        fflush(stdout);
    }
    return result;
}

}  // namespace

SetpointFileLoad loadSetpointFile(FILE* file, LoadProgress progress) {
    SetpointFileLoad load;
    if (!file) return load;
    char line[kLineSize];
    while (fgets(line, sizeof line, file)) {
        switch (applyLine(line, load, progress)) {
            case LineResult::Applied:
                ++load.linesApplied;
                break;
            case LineResult::WriteFailed:
                // The rest of the file is still applied, but a file that did
                // not fully reach the inverter is not reported as loaded.
                ++load.linesApplied;
                ++load.linesIncomplete;
                break;
            case LineResult::Skipped:
            case LineResult::Empty:
                break;
        }
    }
    return load;
}

std::string setpointLoadFailureReason(const SetpointFileLoad& load) {
    if (load.linesApplied == 0) return "no table line with elements was applied";
    std::string reason =
        std::to_string(load.linesIncomplete) + " of " + std::to_string(load.linesApplied) +
        " table lines were not written completely; the first stopped at table " +
        std::string(1, load.failedLetter) + " element " + std::to_string(load.failedElement);
    const std::string why = exchangeFailureReason(load.failure);
    if (!why.empty()) reason += ": " + why;
    return reason;
}

bool setpointFileHasTables(FILE* file) {
    if (!file) return false;
    char line[kLineSize];
    TableLine parsed;
    while (fgets(line, sizeof line, file)) {
        if (readTableLine(line, parsed) && parsed.count > 0) return true;
    }
    return false;
}
