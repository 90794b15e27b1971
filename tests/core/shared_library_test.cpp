#include "core/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SharedLibrary, BindsAFunctionOfAnOpenedLibraryThatWorks) {
    const SharedLibrary libc = openSharedLibrary("libc.so.6");
    ASSERT_NE(libc.handle, nullptr) << libc.reason;
    std::string reason;
    size_t (*length)(const char*) = nullptr;
    ASSERT_TRUE(bindLibraryFunction(libc, "libc.so.6", "strlen", length, reason)) << reason;
    EXPECT_EQ(length("turbine"), 7u);
}

TEST(SharedLibrary, FailuresNameTheLibraryAndTheSymbol) {
    const SharedLibrary missing = openSharedLibrary("libturbinectl-none.so.9");
    EXPECT_EQ(missing.handle, nullptr);
    EXPECT_NE(missing.reason.find("cannot load libturbinectl-none.so.9"), std::string::npos)
        << missing.reason;

    std::string reason;
    void (*function)() = nullptr;
    EXPECT_FALSE(bindLibraryFunction(missing, "libturbinectl-none.so.9", "f", function, reason));
    EXPECT_EQ(reason, missing.reason);

    const SharedLibrary libc = openSharedLibrary("libc.so.6");
    EXPECT_FALSE(bindLibraryFunction(libc, "libc.so.6", "no_such_function_here", function, reason));
    EXPECT_EQ(reason, "libc.so.6 has no no_such_function_here");
}
