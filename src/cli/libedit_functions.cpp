#include "cli/libedit_functions.h"

#include "core/shared_library.h"

namespace {
constexpr const char* kLibedit = "libedit.so.2";
}  // namespace

bool bindLibeditFunctions(LibeditFunctions& f, std::string& reason) {
    const SharedLibrary library = openSharedLibrary(kLibedit);
    return bindLibraryFunction(library, kLibedit, "el_init", f.init, reason) &&
           bindLibraryFunction(library, kLibedit, "el_end", f.end, reason) &&
           bindLibraryFunction(library, kLibedit, "el_set", f.set, reason) &&
           bindLibraryFunction(library, kLibedit, "el_wset", f.wideSet, reason) &&
           bindLibraryFunction(library, kLibedit, "el_get", f.get, reason) &&
           bindLibraryFunction(library, kLibedit, "el_gets", f.gets, reason) &&
           bindLibraryFunction(library, kLibedit, "el_line", f.line, reason) &&
           bindLibraryFunction(library, kLibedit, "el_insertstr", f.insertText, reason) &&
           bindLibraryFunction(library, kLibedit, "el_source", f.source, reason) &&
           bindLibraryFunction(library, kLibedit, "history_init", f.historyInit, reason) &&
           bindLibraryFunction(library, kLibedit, "history_end", f.historyEnd, reason) &&
           bindLibraryFunction(library, kLibedit, "history", f.historyCall, reason);
}
