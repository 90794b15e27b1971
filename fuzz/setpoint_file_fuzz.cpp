// libFuzzer entry over the setpoint configuration file loader: any bytes, read
// as a file from memory, line by line as "sp read" and "sp config" read them.
// There is no link, so every element write fails at once (one attempt, no
// wait): each table line is still read whole, and a file whose writes all
// failed must never be reported as loaded.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/settings.h"
#include "fuzz_input.h"
#include "link/api_frame_dispatcher.h"
#include "protocol/transaction.h"
#include "setpoints/setpoint_file_loader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    discardStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
    if (!file) return 0;
    resetSettings();
    sequenceNumber = 0;
    // Without attempts a failed send returns at once instead of pausing
    // before the next try.
    retries = 0;
    resetFrameCounter();
    apiFrameDispatcher().reset();
    mustHold(!loadSetpointFile(file, LoadProgress::Dots).loaded());
    std::fclose(file);
    resetSettings();
    return 0;
}
