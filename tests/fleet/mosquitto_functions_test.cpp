#include "fleet/mosquitto_functions.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// This test program links libmosquitto itself (for its subscriber), so the
// table opened by name must hold the very functions the linker resolved:
// a name bound to the wrong entry of the same type (connect and disconnect
// callbacks, say) shows here and nowhere else before a broker misbehaves.
TEST(MosquittoFunctions, EveryEntryIsTheLibrarysFunctionOfThatName) {
    const MosquittoLibrary library = bindMosquittoLibrary(kMosquittoLibraryName);
    ASSERT_TRUE(library.bound) << library.reason;
    const MosquittoFunctions& f = library.functions;
    // The bound entry and the linked function, as addresses.
    const auto both = [](auto* bound, auto* linked) {
        return std::pair{reinterpret_cast<void*>(bound), reinterpret_cast<void*>(linked)};
    };
    const std::vector<std::pair<const char*, std::pair<void*, void*>>> entries = {
        {"lib_init", both(f.libInit, &mosquitto_lib_init)},
        {"lib_cleanup", both(f.libCleanup, &mosquitto_lib_cleanup)},
        {"new", both(f.create, &mosquitto_new)},
        {"destroy", both(f.destroy, &mosquitto_destroy)},
        {"connect_callback_set", both(f.connectCallbackSet, &mosquitto_connect_callback_set)},
        {"disconnect_callback_set",
         both(f.disconnectCallbackSet, &mosquitto_disconnect_callback_set)},
        {"publish_callback_set", both(f.publishCallbackSet, &mosquitto_publish_callback_set)},
        {"message_callback_set", both(f.messageCallbackSet, &mosquitto_message_callback_set)},
        {"will_set", both(f.willSet, &mosquitto_will_set)},
        {"username_pw_set", both(f.usernamePwSet, &mosquitto_username_pw_set)},
        {"reconnect_delay_set", both(f.reconnectDelaySet, &mosquitto_reconnect_delay_set)},
        {"connect_async", both(f.connectAsync, &mosquitto_connect_async)},
        {"reconnect_async", both(f.reconnectAsync, &mosquitto_reconnect_async)},
        {"loop_start", both(f.loopStart, &mosquitto_loop_start)},
        {"loop_stop", both(f.loopStop, &mosquitto_loop_stop)},
        {"publish", both(f.publish, &mosquitto_publish)},
        {"subscribe", both(f.subscribe, &mosquitto_subscribe)},
        {"disconnect", both(f.disconnect, &mosquitto_disconnect)},
        {"strerror", both(f.strerror, &mosquitto_strerror)},
        {"connack_string", both(f.connackString, &mosquitto_connack_string)},
    };
    EXPECT_EQ(entries.size(), sizeof(MosquittoFunctions) / sizeof(void*))
        << "an entry of the table is not checked";
    for (const auto& [name, bound] : entries)
        EXPECT_EQ(bound.first, bound.second) << "mosquitto_" << name;
}

TEST(MosquittoFunctions, ALibraryWithoutThemNamesTheFirstMissingFunction) {
    const MosquittoLibrary library = bindMosquittoLibrary("libc.so.6");
    EXPECT_FALSE(library.bound);
    EXPECT_EQ(library.reason, "libc.so.6 has no mosquitto_lib_init");
}
