#include <gtest/gtest.h>

#include "cli/command_interpreter.h"

namespace {

// Every command word of the program reaches a handler once all subsystems are
// linked together, as they are in turbinectl.
TEST(HandlerRegistry, EveryCommandWordOfTheProgramHasAHandler) {
    const char* const words[] = {
        "anem",
        "aero",
        "anmo",
        "boot",
        "buff",
        "bufr",
        "bffr",
        "inv",
        "turb",
        "secu",
        "key",
        "ena",
        "enab",
        "set",
        "slee",
        "wait",
        "file",
        "read",
        "clr",
        "sp",
        "stat",
        "msta",
        "dsta",
        "zb",
        "ztar",
        "zat",
        "zbat",
        "zls",
        "zinf",
        "intf",
        // longer words are taken by their first four letters
        "status",
        "sleep",
        "buffer",
        "enable",
        "anemometer",
    };
    CommandInterpreter interpreter;
    for (const char* word : words) {
        EXPECT_NE(interpreter.findHandler(word), nullptr) << word;
    }
}

TEST(HandlerRegistry, WordsThatAreNotCommandsFindNoHandler) {
    const char* const words[] = {"sets", "Stat", "STAT", "z",      "zbx",
                                 "in",   "#",    "",     "ending", "spx"};
    CommandInterpreter interpreter;
    for (const char* word : words) {
        EXPECT_EQ(interpreter.findHandler(word), nullptr) << word;
    }
}

}  // namespace
