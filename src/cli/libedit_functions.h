#pragma once
#include <histedit.h>

#include <string>

// The functions of libedit (Debian's libedit2) the terminal console calls,
// bound when a console starts on a terminal: runs that read commands from
// their arguments, a script or a pipe never load the library.
struct LibeditFunctions {
    decltype(&el_init) init = nullptr;
    decltype(&el_end) end = nullptr;
    decltype(&el_set) set = nullptr;
    decltype(&el_wset) wideSet = nullptr;
    decltype(&el_get) get = nullptr;
    decltype(&el_gets) gets = nullptr;
    decltype(&el_line) line = nullptr;
    decltype(&el_insertstr) insertText = nullptr;
    decltype(&el_source) source = nullptr;
    decltype(&history_init) historyInit = nullptr;
    decltype(&history_end) historyEnd = nullptr;
    decltype(&::history) historyCall = nullptr;
};

// Binds the functions (libedit.so.2 opened on the first call and kept open);
// false with a reason naming the library and what is missing.  Each console
// keeps the table it bound.
bool bindLibeditFunctions(LibeditFunctions& functions, std::string& reason);
