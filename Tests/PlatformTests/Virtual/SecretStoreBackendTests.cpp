#include "Platform/Secrets/MemorySecretBackend.hpp"
#include "Platform/Secrets/RefusingSecretBackend.hpp"
#include "Platform/Secrets/SecretServiceBackend.hpp"
#include "Platform/Logind/LogindBus.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

#if defined(FENRO_HAVE_SDBUS)
namespace {
// A Unix socket at `path` that takes connections into its backlog and never accepts or answers
// one; its descriptor, or -1.
int silentListener(const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        if (listener >= 0) ::close(listener);
        return -1;
    }
    return listener;
}
} // namespace

// A bus that takes the connection and never answers (it listens and never even accepts): the
// probe gives up within its own time-out, every opener within the greeting limit, and once found
// silent the bus is not waited for again; it is named among the buses that did not answer.
TEST(SecretServiceBackend, ABusThatNeverAnswersHoldsNoOneLongerThanTheLimit) {
    using Clock = std::chrono::steady_clock;
    morvane::testing::TemporaryDirectory dir;
    const std::string path = (dir.path() / "bus").string();
    const int listener = silentListener(path);
    ASSERT_GE(listener, 0);
    const std::string bus = "unix:path=" + path;
    const char* savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = savedBus ? savedBus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);

    auto start = Clock::now();
    SecretServiceBackend backend(SecretServiceBackend::Options{.timeoutSeconds = 0.3});
    EXPECT_FALSE(backend.isReachable());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "the probe's own time-out bounds the greeting";
    // The caller stops waiting at the time-out; the probe, which gives up at its own, names the bus
    // just after.
    const auto isNamed = [&] {
        const auto named = logind::unansweredBuses();
        return std::ranges::find(named, bus) != named.end();
    };
    for (const auto asked = Clock::now(); !isNamed() && Clock::now() - asked < std::chrono::seconds(2);)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(isNamed());

    // Found silent, the bus is given up on at once by every opener, for a while.
    start = Clock::now();
    EXPECT_EQ(logind::openSessionBus(bus), nullptr);
    EXPECT_EQ(logind::openSessionBus({}), nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));

    if (savedBus) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::close(listener);
}

// A bus not yet found silent is waited for no longer than the greeting limit.
TEST(SecretServiceBackend, AnOpenerWaitsForASilentBusNoLongerThanTheGreetingLimit) {
    morvane::testing::TemporaryDirectory dir;
    const std::string path = (dir.path() / "other-bus").string();
    const int listener = silentListener(path);
    ASSERT_GE(listener, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(logind::openBus("unix:path=" + path), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, logind::greetingLimit - std::chrono::milliseconds(50));
    EXPECT_LT(took, logind::greetingLimit + std::chrono::seconds(1));
    ::close(listener);
}
#endif
