// libFuzzer entry over the setpoint configuration file reader: any bytes, read
// as a file from memory as "sp read", "sp apply", "sp diff" and "sp config"
// read them.  A file it accepts must round-trip: its table lines in the print
// form of "sp print" (what would be written), read again, are accepted and
// give the same lines.  There is no link, so every element write fails at
// once (one attempt, no wait), and a file whose writes all failed must never
// be reported as loaded.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "link/api_frame_dispatcher.h"
#include "protocol/session.h"
#include "protocol/transaction.h"
#include "setpoints/setpoint_file.h"
#include "setpoints/setpoint_file_loader.h"

namespace {

bool sameLine(const SetpointFileLine& a, const SetpointFileLine& b) {
    if (a.letter != b.letter || a.table != b.table || a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (a.values[i] != b.values[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    discardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
    if (!file) return 0;
    const SetpointFileText read = readSetpointFile(file);
    std::fclose(file);
    const SetpointFileText direct =
        parseSetpointFile(std::string_view(reinterpret_cast<const char*>(data), size));
    mustHold(read.accepted() == direct.accepted() && read.lines.size() == direct.lines.size());
    if (!read.accepted()) {
        mustHold(read.lines.empty() && read.refusedLine > 0 && !read.refusal.empty());
        return 0;
    }

    std::string printed;
    for (const SetpointFileLine& line : read.lines) {
        mustHold(line.count >= 0 && line.count <= kSetpointTableMaxElements);
        printed += setpointFileLineText(line) + "\n";
    }
    const SetpointFileText again = parseSetpointFile(printed);
    mustHold(again.accepted() && again.lines.size() == read.lines.size());
    for (size_t i = 0; i < read.lines.size(); ++i) {
        mustHold(sameLine(again.lines[i], read.lines[i]));
        mustHold(again.lines[i].lineNumber == static_cast<int>(i) + 1);
    }

    // No link: nothing can be written.  Without attempts a failed send
    // returns at once instead of pausing before the next try.
    Session session(0);
    Target target;
    target.policy.attempts = 0;
    mustHold(
        !loadSetpointLines(session, target, read.lines, [](std::string_view, bool) {}).loaded());
    return 0;
}
