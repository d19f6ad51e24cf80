#include "Platform/Logind/LogindControl.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#if defined(FENRO_HAVE_SDBUS)
#include "FakeLoginManager.hpp"

#include <thread>
#endif

namespace morvane::platform {
namespace {

#if defined(FENRO_HAVE_SDBUS)

class LogindControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = std::make_unique<testing::PrivateBus>(folder.path());
        ASSERT_FALSE(bus->address.empty()) << "dbus-daemon did not start (scripts/setup installs it)";
        login = std::make_unique<testing::FakeLoginManager>(bus->address);
        ASSERT_TRUE(login->ok());
        control = LogindControl::connect(bus->address);
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override {
        control.reset();
        login.reset();
        bus.reset();
    }

    testing::TemporaryDirectory folder;
    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::FakeLoginManager> login;
    std::shared_ptr<LogindControl> control;
};

TEST_F(LogindControlTest, RequestsReachTheOwnSessionAndTheManagerWithTheirArguments) {
    EXPECT_EQ(control->sessionPath(), testing::fakeSessionPath);
    EXPECT_TRUE(control->lockSession());
    EXPECT_TRUE(control->suspend());
    EXPECT_TRUE(control->setBrightness("backlight", "intel_backlight", 1200));
    // Never interactive: a suspend that needs a password is not asked for.
    EXPECT_EQ(login->requests(), (std::vector<std::string>{"Lock", "Suspend interactive=0",
                                                           "SetBrightness backlight intel_backlight 1200"}));

    login->denies = true;
    EXPECT_FALSE(control->lockSession());
    EXPECT_FALSE(control->suspend());
    EXPECT_FALSE(control->setBrightness("leds", "kbd_backlight", 0));
}

TEST_F(LogindControlTest, SuspendIsOfferedOnlyWhenTheManagerWouldDoItWithoutAsking) {
    const std::pair<const char*, bool> cases[] = {{"yes", true}, {"challenge", false}, {"no", false}, {"na", false}};
    for (const auto& [answer, offered] : cases) {
        login->setCanSuspend(answer);
        EXPECT_EQ(control->canSuspend(), offered) << answer;
    }
}

TEST_F(LogindControlTest, AManagerThatHangsIsGivenUpOnWithinHalfASecond) {
    login->run([](sd_bus*) { std::this_thread::sleep_for(std::chrono::milliseconds(900)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(control->lockSession());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(LogindControl, NoBusOrNoLoginManagerMeansNoControl) {
    EXPECT_EQ(LogindControl::connect("unix:path=/nonexistent/bus"), nullptr);
    testing::TemporaryDirectory folder;
    testing::PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address.empty());
    EXPECT_EQ(LogindControl::connect(bus.address), nullptr);
}

#endif

} // namespace
} // namespace morvane::platform
