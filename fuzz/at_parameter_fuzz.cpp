// libFuzzer entry over AT command parameters (zat, zbat, the ' zb at' words):
// the parameter read from a console line (the input up to its first NUL) and
// from program arguments (the input cut at every NUL).  A quoted text gives at
// most 63 bytes and its 0, a number at most four bytes; a refused parameter
// appends nothing.
#include <cstdint>
#include <string>

#include "cli/command_args.h"
#include "fuzz_input.h"
#include "link/radio_configuration.h"

namespace {

void readParameter(CommandArgs& args) {
    const bool quoted = args.peek() == '"';
    ByteBuffer out;
    if (!parseAtParameter(out, args)) {
        mustHold(out.length == 0);
        return;
    }
    if (quoted) {
        mustHold(out.length >= 1 && out.length <= 64 && out.data[out.length - 1] == 0);
    } else {
        mustHold(out.length <= 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    LineArgs lineArgs;
    lineArgs.set(line.c_str());
    readParameter(lineArgs);

    ArgumentVector arguments(data, size);
    // Without argv[0]: the handler sees only the words after its command.
    ArgvArgs argvArgs(arguments.count() - 1, arguments.argv() + 1);
    readParameter(argvArgs);
    return 0;
}
