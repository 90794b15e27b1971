#pragma once
#include <mosquitto.h>

#include <string>

// libmosquitto's functions as the MQTT publisher calls them, bound from the
// library when `watch --mqtt` first needs them rather than by the dynamic
// loader at program start: libmosquitto brings libssl and libcrypto, whose
// loading and relocation would otherwise cost every run several
// milliseconds (docs/architecture.md, "Start-up").
// mosquitto.h still gives the types and constants; the build needs
// libmosquitto-dev for it, the program links nothing of it.
struct MosquittoFunctions {
    decltype(&mosquitto_lib_init) libInit = nullptr;
    decltype(&mosquitto_lib_cleanup) libCleanup = nullptr;
    decltype(&mosquitto_new) create = nullptr;
    decltype(&mosquitto_destroy) destroy = nullptr;
    decltype(&mosquitto_connect_callback_set) connectCallbackSet = nullptr;
    decltype(&mosquitto_disconnect_callback_set) disconnectCallbackSet = nullptr;
    decltype(&mosquitto_publish_callback_set) publishCallbackSet = nullptr;
    decltype(&mosquitto_message_callback_set) messageCallbackSet = nullptr;
    decltype(&mosquitto_will_set) willSet = nullptr;
    decltype(&mosquitto_username_pw_set) usernamePwSet = nullptr;
    decltype(&mosquitto_reconnect_delay_set) reconnectDelaySet = nullptr;
    decltype(&mosquitto_connect_async) connectAsync = nullptr;
    decltype(&mosquitto_reconnect_async) reconnectAsync = nullptr;
    decltype(&mosquitto_loop_start) loopStart = nullptr;
    decltype(&mosquitto_loop_stop) loopStop = nullptr;
    decltype(&mosquitto_publish) publish = nullptr;
    decltype(&mosquitto_subscribe) subscribe = nullptr;
    decltype(&mosquitto_disconnect) disconnect = nullptr;
    decltype(&mosquitto_strerror) strerror = nullptr;
    decltype(&mosquitto_connack_string) connackString = nullptr;
};

// The library's file name as the dynamic loader looks it up: the soname of
// Debian's libmosquitto1.
inline constexpr const char* kMosquittoLibraryName = "libmosquitto.so.1";

// A bound table, or why there is none.
struct MosquittoLibrary {
    MosquittoFunctions functions;
    bool bound = false;
    std::string reason;  // when not bound: names the library and what failed
};

// Opens the library of that file name and binds every function of the
// table; not bound when the library cannot be opened or lacks one of them.
MosquittoLibrary bindMosquittoLibrary(const char* fileName);

// The program's table, from kMosquittoLibraryName, bound on the first call
// and kept for the rest of the run (a failure too: the loader would give the
// same answer again).
const MosquittoLibrary& mosquittoLibrary();
