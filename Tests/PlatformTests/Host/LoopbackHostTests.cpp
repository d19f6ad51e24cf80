/*
 * Runs `isLoopbackHost` over a table of host strings, accepted spellings first and then near
 * misses, and names the failing host while still checking the remaining rows.
 */
#include "Platform/Host/LoopbackHost.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::platform {
namespace {

TEST(LoopbackHostTest, OnlyLiteralsOfTheLoopbackAndLocalhostItself) {
    const struct {
        std::string host;
        bool loopback;
    } cases[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.3.9", true},
        {"[::1]", true},
        {"::1", true},
        {"[0:0:0:0:0:0:0:1]", true},
        // Names anyone can register, however they begin.
        {"127.evil.example", false},
        {"127.0.0.1.evil.example", false},
        {"localhost.evil.example", false},
        {"localhost.", false},
        {"evil-localhost", false},
        // Not this machine, or not a literal of it.
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"0.0.0.0", false},
        {"[::]", false},
        {"[::2]", false},
        {"[127.0.0.1]", false},
        {"127.1", false},
        {"0x7f.0.0.1", false},
        {"", false},
        {std::string("127.0.0.1\0.evil.example", 23), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isLoopbackHost(c.host), c.loopback) << c.host;
}

} // namespace
} // namespace morvane::platform
