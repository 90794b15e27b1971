#pragma once
#include <string>

// A shared library opened when a feature first needs it rather than by the
// dynamic loader at program start.  Loading and relocating a library costs
// every run its time, even the runs that never use it; the MQTT client (with
// the TLS libraries it pulls in) and the line editor are needed by few runs.
// A library stays open for the rest of the run once opened.
struct SharedLibrary {
    void* handle = nullptr;  // null when the library could not be opened
    std::string reason;      // why not, naming the library
};

// Opens the library by its file name as the dynamic loader finds it
// (e.g. "libmosquitto.so.1").
SharedLibrary openSharedLibrary(const char* fileName);

// The address of a symbol of an opened library, or null with reason saying
// which symbol is missing from which library.
void* findLibrarySymbol(const SharedLibrary& library, const char* libraryName, const char* symbol,
                        std::string& reason);

// Binds a function pointer of the right type to the library's symbol of the
// same name; false with reason when it is missing.
template <class Function>
bool bindLibraryFunction(const SharedLibrary& library, const char* libraryName, const char* symbol,
                         Function*& function, std::string& reason) {
    function = reinterpret_cast<Function*>(findLibrarySymbol(library, libraryName, symbol, reason));
    return function != nullptr;
}
