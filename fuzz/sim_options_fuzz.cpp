// libFuzzer entry over the simulated site's options ("-D sim:<options>" and
// turbinectl-sim's argument): any bytes up to the first NUL, as the C string
// the program receives.  An accepted text must read back the same when its
// items are written out again; a refused one must say why and keep nothing.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "sim/sim_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SimOptions options;
    std::string error;
    if (!options.parse(text.c_str(), error)) {
        mustHold(!error.empty() && options.values.empty());
        return 0;
    }
    std::string again;
    for (const auto& [key, value] : options.values) {
        again += (again.empty() ? "" : ",") + key + "=" + value;
        options.text(key, "");
        options.number(key, 0);
        options.integer(key, 0);
    }
    SimOptions reread;
    mustHold(reread.parse(again, error) && reread.values == options.values);
    return 0;
}
