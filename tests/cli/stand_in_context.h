#pragma once

class CommandInterpreter;

// The cli knows the context of a command only by name (cli/command_handler.h)
// and passes it on; the real one, with the run's session and target, belongs
// to the protocol above the cli, which these tests do not link.  The handlers
// here need nothing of a run, so the tests complete the type with a context
// of their own: the interpreter the line runs in, as a session names it for
// the commands that push scripts.
struct CommandContext {
    CommandInterpreter* interpreter = nullptr;
};
