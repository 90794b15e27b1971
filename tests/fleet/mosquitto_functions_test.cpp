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
    const std::vector<std::pair<const char*, std::pair<void*, void*>>> entries = {
        {"lib_init", {reinterpret_cast<void*>(f.libInit), reinterpret_cast<void*>(&mosquitto_lib_init)}},
        {"lib_cleanup", {reinterpret_cast<void*>(f.libCleanup), reinterpret_cast<void*>(&mosquitto_lib_cleanup)}},
        {"new", {reinterpret_cast<void*>(f.create), reinterpret_cast<void*>(&mosquitto_new)}},
        {"destroy", {reinterpret_cast<void*>(f.destroy), reinterpret_cast<void*>(&mosquitto_destroy)}},
        {"connect_callback_set",
         {reinterpret_cast<void*>(f.connectCallbackSet), reinterpret_cast<void*>(&mosquitto_connect_callback_set)}},
        {"disconnect_callback_set",
         {reinterpret_cast<void*>(f.disconnectCallbackSet),
          reinterpret_cast<void*>(&mosquitto_disconnect_callback_set)}},
        {"publish_callback_set",
         {reinterpret_cast<void*>(f.publishCallbackSet), reinterpret_cast<void*>(&mosquitto_publish_callback_set)}},
        {"will_set", {reinterpret_cast<void*>(f.willSet), reinterpret_cast<void*>(&mosquitto_will_set)}},
        {"username_pw_set",
         {reinterpret_cast<void*>(f.usernamePwSet), reinterpret_cast<void*>(&mosquitto_username_pw_set)}},
        {"reconnect_delay_set",
         {reinterpret_cast<void*>(f.reconnectDelaySet), reinterpret_cast<void*>(&mosquitto_reconnect_delay_set)}},
        {"connect_async", {reinterpret_cast<void*>(f.connectAsync), reinterpret_cast<void*>(&mosquitto_connect_async)}},
        {"reconnect_async",
         {reinterpret_cast<void*>(f.reconnectAsync), reinterpret_cast<void*>(&mosquitto_reconnect_async)}},
        {"loop_start", {reinterpret_cast<void*>(f.loopStart), reinterpret_cast<void*>(&mosquitto_loop_start)}},
        {"loop_stop", {reinterpret_cast<void*>(f.loopStop), reinterpret_cast<void*>(&mosquitto_loop_stop)}},
        {"publish", {reinterpret_cast<void*>(f.publish), reinterpret_cast<void*>(&mosquitto_publish)}},
        {"disconnect", {reinterpret_cast<void*>(f.disconnect), reinterpret_cast<void*>(&mosquitto_disconnect)}},
        {"strerror", {reinterpret_cast<void*>(f.strerror), reinterpret_cast<void*>(&mosquitto_strerror)}},
        {"connack_string",
         {reinterpret_cast<void*>(f.connackString), reinterpret_cast<void*>(&mosquitto_connack_string)}},
    };
    EXPECT_EQ(entries.size(), sizeof(MosquittoFunctions) / sizeof(void*)) << "an entry of the table is not checked";
    for (const auto& [name, bound] : entries) EXPECT_EQ(bound.first, bound.second) << "mosquitto_" << name;
}

TEST(MosquittoFunctions, ALibraryWithoutThemNamesTheFirstMissingFunction) {
    const MosquittoLibrary library = bindMosquittoLibrary("libc.so.6");
    EXPECT_FALSE(library.bound);
    EXPECT_EQ(library.reason, "libc.so.6 has no mosquitto_lib_init");
}
