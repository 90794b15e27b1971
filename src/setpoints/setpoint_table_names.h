#pragma once
#include <cstdint>

// The inverter keeps its setpoints in ten numbered tables (0 to 9).
constexpr int kSetpointTableCount = 10;
// The most elements a table record holds.
constexpr int kSetpointTableMaxElements = 100;

// The table number that a selector word picks, or -1.  Words are compared as
// command words (first four characters, case-sensitive): "O", "own" and any
// word beginning "owne" pick table 0, "amax" picks table 9.
int setpointTableIndex(uint32_t commandWord);
// The same for a word as typed; a word of two or more letters that picks no
// table that way also picks the table whose shown name it is ("Grid", "TSR")
// or whose selector it is in another case ("GRID"), ignoring case.
int setpointTableIndex(const char* word);

// Name shown in a table heading ("Owner" ... "XDC").  Table 9 has no name of
// its own and is shown under its selector word "amax"; other numbers give "?".
const char* setpointTableName(int number);

// Letter that starts a table's line in a configuration file ('O' ... 'X').
// Table 9 has no letter: it prints with ';', which a configuration file reads
// as a comment, so a saved table 9 is never loaded into another table.  Other
// numbers give '?', which names no table either.
char setpointTableLetter(int number);
