#include "core/shared_library.h"

#include <dlfcn.h>

SharedLibrary openSharedLibrary(const char* fileName) {
    SharedLibrary library;
    // RTLD_NOW: a library missing a symbol it needs fails here, where the
    // reason can be reported, not at some later call.
    library.handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        const char* error = dlerror();
        library.reason = std::string("cannot load ") + fileName + ": " +
                         (error ? error : "the dynamic loader gave no reason");
    }
    return library;
}

void* findLibrarySymbol(const SharedLibrary& library, const char* libraryName, const char* symbol,
                        std::string& reason) {
    if (!library.handle) {
        reason = library.reason;
        return nullptr;
    }
    dlerror();
    void* address = dlsym(library.handle, symbol);
    if (!address) reason = std::string(libraryName) + " has no " + symbol;
    return address;
}
