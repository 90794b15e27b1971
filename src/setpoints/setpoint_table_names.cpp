#include "setpoints/setpoint_table_names.h"

#include <strings.h>

#include "cli/command_word.h"

namespace {

struct TableIdentity {
    const char* name;
    char letter;
    uint32_t selectors[3];  // command words; 0 ends the list early
};

// One row per table number.  A one-letter selector is the capital letter and
// nothing else; "own" is exactly those three letters; the four-letter words
// also take every longer word that begins with them.
constexpr TableIdentity kTables[kSetpointTableCount] = {
    {"Owner", 'O', {commandWord("O"), commandWord("own"), commandWord("owne")}},
    {"Installer", 'I', {commandWord("I"), commandWord("inst"), 0}},
    {"Tech", 'T', {commandWord("T"), commandWord("tech"), 0}},
    {"Grid", 'G', {commandWord("G"), commandWord("grid"), 0}},
    {"Calibration", 'C', {commandWord("C"), commandWord("cali"), 0}},
    {"Factory", 'F', {commandWord("F"), commandWord("fact"), 0}},
    {"Power", 'P', {commandWord("P"), commandWord("apow"), 0}},
    {"TSR", 'S', {commandWord("S"), commandWord("asca"), 0}},
    {"XDC", 'X', {commandWord("X"), commandWord("ashi"), 0}},
    {"amax", ';', {commandWord("amax"), 0, 0}},
};

bool validNumber(int number) {
    return number >= 0 && number < kSetpointTableCount;
}

}  // namespace

int setpointTableIndex(uint32_t word) {
    if (word == 0) return -1;
    for (int n = 0; n < kSetpointTableCount; ++n) {
        for (uint32_t selector : kTables[n].selectors) {
            if (selector != 0 && selector == word) return n;
        }
    }
    return -1;
}

// A word that selects no table as typed may still be a table's shown name
// ("Grid", "TSR") or one of the lower-case selectors in capitals ("GRID") in
// another case.  Single letters stay capitals only: "g" is no table.
int setpointTableIndex(const char* word) {
    const int exact = setpointTableIndex(commandWord(word));
    if (exact >= 0 || !word || !word[0] || !word[1]) return exact;
    for (int n = 0; n < kSetpointTableCount; ++n) {
        if (strcasecmp(word, kTables[n].name) == 0) return n;
    }
    char lower[5] = {0};
    for (int i = 0; i < 4 && word[i]; ++i) {
        const char c = word[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return setpointTableIndex(commandWord(lower));
}

const char* setpointTableName(int number) {
    return validNumber(number) ? kTables[number].name : "?";
}

char setpointTableLetter(int number) {
    return validNumber(number) ? kTables[number].letter : '?';
}
