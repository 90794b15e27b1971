// libFuzzer entry over the program arguments: any bytes, cut at NUL bytes
// into argv, read by the option reader (with -z values parsed as radio
// addresses, as the program entry does), then the command line after the
// options read as the program reads it: its first word, then a walk of
// handler calls over the rest.
//
// Input: the step program (see fuzz_input.h, takeSteps), then the arguments.
#include <climits>
#include <cstdint>
#include <vector>

#include "args_walk.h"
#include "cli/command_interpreter.h"
#include "cli/command_source.h"
#include "cli/program_options.h"
#include "fuzz_input.h"
#include "link/radio_address.h"

namespace {

bool takeRadioTarget(const char* text, uint32_t) {
    RadioAddress address;
    return parseRadioAddress(text, address);
}

// current and left must describe the same place in the argument array.
bool cursorInArray(const ArgvArgs& args) {
    if (args.left < 0 || args.left > args.total) return false;
    return args.current == args.strings + (args.total - args.left);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> steps = takeSteps(data, size);
    ArgumentVector arguments(data, size);

    const ProgramOptions options =
        readProgramOptions(arguments.count(), arguments.argv(), takeRadioTarget);
    // The speed goes to connect multiplied by 100.
    mustHold(options.baudHundreds > 0 && options.baudHundreds <= INT_MAX / 100);
    mustHold(options.adapter >= 0 && options.timeoutMs >= 0 && options.securityLevel >= 0);
    if (options.commandCount > 0) {
        // The command line is the tail of argv and starts at the first
        // argument that is not an option.
        mustHold(options.commandLine + options.commandCount ==
                 arguments.argv() + arguments.count());
        mustHold(options.commandLine[0][0] != '-');

        ArgumentSource source(options.commandCount, options.commandLine);
        ByteBuffer word;
        CommandInterpreter interpreter;
        CommandArgs* args = source.readLine(word, interpreter);
        mustHold(args == &source.args && cursorInArray(source.args));
        walkArgs(source.args, steps, [&] { return cursorInArray(source.args); });
    }
    return 0;
}
