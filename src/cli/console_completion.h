#pragma once
#include <string>
#include <string_view>
#include <vector>

// Words the console completes that the command reference does not hold: the
// reference names a setpoint table "<T>", and the names live with the tables.
struct ConsoleVocabulary {
    std::vector<std::string> tableNames;
};

// What Tab does at the cursor.  The words offered come from the command
// reference: command words, the sub-words of each family, the literal words
// an argument may be (all, reset, ...), table names where it says <T>, and
// file names where it names a file or path.
struct ConsoleCompletion {
    // Text to insert at the cursor: the rest of the one word that fits
    // (with a blank after it, or "/" for a folder), or what all that fit
    // share beyond what is typed.
    std::string insert;
    // When several fit and nothing more can be inserted: the words that fit,
    // for the console to list.
    std::vector<std::string> choices;
};

// The completion of the line up to the cursor.
ConsoleCompletion completeConsoleLine(std::string_view beforeCursor,
                                      const ConsoleVocabulary& vocabulary);
