#pragma once
#include <sys/types.h>

// What a file of this mode is, in the words a message uses ("a directory",
// "a FIFO", "a character device", ...).  Files that are not regular are
// refused by every command that reads or appends to a named file: they either
// never end (/dev/zero), block the open or the read (a FIFO with nobody on the
// other side), or are no text at all.
const char* fileKindName(mode_t mode);
