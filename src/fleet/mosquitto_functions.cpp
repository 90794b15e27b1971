#include "fleet/mosquitto_functions.h"

#include "core/shared_library.h"

MosquittoLibrary bindMosquittoLibrary(const char* fileName) {
    MosquittoLibrary library;
    const SharedLibrary opened = openSharedLibrary(fileName);
    if (!opened.handle) {
        library.reason = opened.reason;
        return library;
    }
    MosquittoFunctions& f = library.functions;
    std::string& reason = library.reason;
    // Stops at the first missing function; its reason names it.
    library.bound =
        bindLibraryFunction(opened, fileName, "mosquitto_lib_init", f.libInit, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_lib_cleanup", f.libCleanup, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_new", f.create, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_destroy", f.destroy, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_connect_callback_set",
                            f.connectCallbackSet, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_disconnect_callback_set",
                            f.disconnectCallbackSet, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_publish_callback_set",
                            f.publishCallbackSet, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_message_callback_set",
                            f.messageCallbackSet, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_will_set", f.willSet, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_username_pw_set", f.usernamePwSet,
                            reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_reconnect_delay_set", f.reconnectDelaySet,
                            reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_connect_async", f.connectAsync, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_reconnect_async", f.reconnectAsync,
                            reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_loop_start", f.loopStart, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_loop_stop", f.loopStop, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_publish", f.publish, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_subscribe", f.subscribe, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_disconnect", f.disconnect, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_strerror", f.strerror, reason) &&
        bindLibraryFunction(opened, fileName, "mosquitto_connack_string", f.connackString, reason);
    return library;
}

const MosquittoLibrary& mosquittoLibrary() {
    static const MosquittoLibrary library = bindMosquittoLibrary(kMosquittoLibraryName);
    return library;
}
