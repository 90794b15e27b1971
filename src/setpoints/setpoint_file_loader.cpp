#include "setpoints/setpoint_file_loader.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/interrupt.h"
#include "setpoints/setpoint_file.h"
#include "setpoints/setpoint_requests.h"
#include "setpoints/setpoint_table_names.h"

namespace {

// The inverter needs time to store each element before the next write.
constexpr auto kElementPause = std::chrono::milliseconds(100);

enum class LineResult { Skipped, Empty, Applied, WriteFailed };

LineResult applyLine(const char* line, SetpointFileLoad& load, LoadProgress progress) {
    SetpointFileLine parsed;
    if (!readSetpointFileLine(line, parsed)) return LineResult::Skipped;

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
    char line[kSetpointFileLineSize];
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
    for (const SetpointFileLine& line : readSetpointFileLines(file))
        if (line.count > 0) return true;
    return false;
}
