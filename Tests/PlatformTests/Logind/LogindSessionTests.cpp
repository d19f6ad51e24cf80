#include "Platform/Host/MainLoop.hpp"
#include "Platform/Logind/LogindSession.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#if defined(FENRO_HAVE_SDBUS)
#include "FakeLoginManager.hpp"

#include <thread>
#endif

namespace morvane::platform {
namespace {

#if defined(FENRO_HAVE_SDBUS)

using testing::FakeLoginManager;
using testing::PrivateBus;
constexpr const char* sessionPath = testing::fakeSessionPath;

class LogindSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::shared().reset();
        bus = std::make_unique<PrivateBus>(folder.path());
        ASSERT_FALSE(bus->address.empty()) << "dbus-daemon did not start (scripts/setup installs it)";
        login = std::make_unique<FakeLoginManager>(bus->address);
        ASSERT_TRUE(login->ok());
        login->active = true;
        session = LogindSession::connect(bus->address);
        ASSERT_NE(session, nullptr);
        session->observe([this](const SessionNotice& notice) { notices.push_back(notice.kind); });
    }
    void TearDown() override {
        session.reset();
        login.reset();
        bus.reset();
        MainLoop::shared().reset();
    }
    bool waitForNotices(std::size_t count) {
        return MainLoop::shared().runUntil([&] { return notices.size() >= count; }, 5.0);
    }

    morvane::testing::TemporaryDirectory folder;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeLoginManager> login;
    std::shared_ptr<LogindSession> session;
    std::vector<SessionNotice::Kind> notices;
};

using Kind = SessionNotice::Kind;

TEST_F(LogindSessionTest, SleepLockAndTheActiveFlagBecomeNoticesOnTheMainLoop) {
    EXPECT_EQ(session->sessionPath(), sessionPath);
    EXPECT_EQ(session->state(), (SessionState{.isLocked = false, .isActive = true}));

    login->prepareForSleep(true);
    login->prepareForSleep(false);
    ASSERT_TRUE(waitForNotices(2));
    login->sessionSignal("Lock");
    ASSERT_TRUE(waitForNotices(3));
    EXPECT_TRUE(session->state().isLocked);
    login->setProperty("LockedHint", true); // the hint confirms the lock: no second notice
    login->setProperty("LockedHint", false);
    ASSERT_TRUE(waitForNotices(4));
    EXPECT_FALSE(session->state().isLocked);
    login->setProperty("Active", false);
    ASSERT_TRUE(waitForNotices(5));
    EXPECT_FALSE(session->state().isActive);
    login->setProperty("Active", true);
    ASSERT_TRUE(waitForNotices(6));
    EXPECT_EQ(notices, (std::vector<Kind>{Kind::willSleep, Kind::didWake, Kind::locked, Kind::unlocked, Kind::resignedActive,
                                          Kind::becameActive}));
}

TEST_F(LogindSessionTest, ASignalFromAnyOtherSenderIsIgnored) {
    FakeLoginManager impostor(bus->address, false);
    ASSERT_TRUE(impostor.ok());
    impostor.prepareForSleep(true);
    impostor.run([](sd_bus* b) { sd_bus_emit_signal(b, sessionPath, "org.freedesktop.login1.Session", "Lock", ""); });
    // A real notice afterwards: by the time it arrives the impostor's signals were read too.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    login->prepareForSleep(false);
    ASSERT_TRUE(waitForNotices(1));
    MainLoop::shared().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(notices, (std::vector<Kind>{Kind::didWake}));
    EXPECT_FALSE(session->state().isLocked);
}

TEST(LogindSession, NoBusMeansNoSession) {
    EXPECT_EQ(LogindSession::connect("unix:path=/nonexistent/bus"), nullptr);
}

#else

TEST(LogindSession, UnavailableWithoutSdBus) { EXPECT_FALSE(LogindSession::isAvailable()); }

#endif

} // namespace
} // namespace morvane::platform
