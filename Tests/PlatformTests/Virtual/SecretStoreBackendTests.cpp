#include "Platform/Secrets/MemorySecretBackend.hpp"
#include "Platform/Secrets/RefusingSecretBackend.hpp"
#include "Platform/Secrets/SecretServiceBackend.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace morvane::platform;

namespace {
SecretBytes bytesOf(std::string_view text) { return SecretBytes(text.begin(), text.end()); }
} // namespace

TEST(MemorySecretBackend, RoundTripsReplacesAndRemoves) {
    MemorySecretBackend backend;
    EXPECT_EQ(backend.read("svc", "acct").error(), SecretStatus::itemNotFound);
    EXPECT_EQ(backend.remove("svc", "acct"), SecretStatus::success); // removing a missing item succeeds

    EXPECT_EQ(backend.write(bytesOf("first"), "svc", "acct"), SecretStatus::success);
    EXPECT_EQ(backend.write(bytesOf("other"), "svc", "acct2"), SecretStatus::success);
    EXPECT_EQ(backend.read("svc", "acct").value(), bytesOf("first"));

    EXPECT_EQ(backend.write(bytesOf("second"), "svc", "acct"), SecretStatus::success);
    EXPECT_EQ(backend.read("svc", "acct").value(), bytesOf("second"));
    EXPECT_EQ(backend.count(), 2u);

    EXPECT_EQ(backend.remove("svc", "acct"), SecretStatus::success);
    EXPECT_EQ(backend.read("svc", "acct").error(), SecretStatus::itemNotFound);
    EXPECT_EQ(backend.read("svc", "acct2").value(), bytesOf("other")); // items are told apart by account
}

TEST(RefusingSecretBackend, RefusesEveryCall) {
    RefusingSecretBackend backend;
    EXPECT_EQ(backend.write(bytesOf("x"), "svc", "acct"), SecretStatus::notAvailable);
    EXPECT_EQ(backend.read("svc", "acct").error(), SecretStatus::notAvailable);
    EXPECT_EQ(backend.remove("svc", "acct"), SecretStatus::notAvailable);
}

// With no bus to reach, the Secret Service back-end answers at once instead of blocking, and it
// never falls back to keeping the secret somewhere else.
TEST(SecretServiceBackend, UnreachableServiceRefusesQuickly) {
    const char* savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = savedBus ? savedBus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fenro-test-bus", 1);

    SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = 0.2});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend.isReachable());
    EXPECT_EQ(backend.write(bytesOf("x"), "svc", "acct"), SecretStatus::notAvailable);
    EXPECT_EQ(backend.read("svc", "acct").error(), SecretStatus::notAvailable);
    EXPECT_EQ(backend.remove("svc", "acct"), SecretStatus::notAvailable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    if (savedBus) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
