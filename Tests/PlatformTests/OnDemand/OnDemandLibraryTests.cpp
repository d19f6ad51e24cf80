#include "Platform/OnDemand/OnDemandLibrary.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace morvane::platform {
namespace {

constexpr const char* libc = "libc.so.6";
constexpr const char* missing = "libfenro-no-such-library.so.0";

TEST(OnDemandLibrary, FindsAFunctionOfALibraryAndCallsItAsDeclared) {
    // The C library is loaded already: opening it again finds the very functions the program uses
    // (a sanitizer puts its own in front of the program's, so there only the calls are compared).
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(onDemandSymbol(libc, "strlen"), reinterpret_cast<void*>(&::strlen));
#endif
    EXPECT_NE(onDemandSymbol(libc, "strlen"), nullptr);
    EXPECT_TRUE(onDemandLibraryAvailable(libc));
    EXPECT_EQ(FENRO_CALL_ON_DEMAND(libc, strlen, "fenro"), 5u);
    // A function with a variable argument list passes every argument on.
    char text[32] = {};
    const int written = FENRO_CALL_ON_DEMAND(libc, snprintf, text, sizeof text, "%s %d %.1f %ld", "a", 7, 2.5, 40L);
    EXPECT_EQ(std::string(text), "a 7 2.5 40");
    EXPECT_EQ(written, 10);
}

TEST(OnDemandLibrary, WithoutTheLibraryOrTheFunctionACallAnswersTheEmptyValue) {
    EXPECT_EQ(onDemandSymbol(missing, "strlen"), nullptr);
    EXPECT_FALSE(onDemandLibraryAvailable(missing));
    EXPECT_EQ(onDemandSymbol(libc, "fenro_no_such_function"), nullptr);
    // A handle maker answers none, a count zero, and nothing is called.
    using Maker = char* (*)(const char*);
    EXPECT_EQ(callOnDemand(static_cast<Maker>(nullptr), "x"), nullptr);
    using Counter = std::size_t (*)(const char*);
    EXPECT_EQ(callOnDemand(static_cast<Counter>(nullptr), "fenro"), 0u);
    using Variadic = int (*)(char*, std::size_t, const char*, ...);
    char text[8] = "kept";
    EXPECT_EQ(callOnDemand(static_cast<Variadic>(nullptr), text, sizeof text, "%d", 1), 0);
    EXPECT_STREQ(text, "kept");
    using Action = void (*)(void*);
    callOnDemand(static_cast<Action>(nullptr), nullptr);
}

} // namespace
} // namespace morvane::platform
