#include "MorvaneApp/AppLaunchGuard.hpp"
#include "MorvaneApp/DesktopBackendChoice.hpp"
#include "MorvaneApp/QtMainLoopDriver.hpp"
#include "QtTestApplication.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace morvane::app {
namespace {

// One Qt application for the executable (offscreen, no display needed).
QCoreApplication& application() { return qtTestApplication(); }

void spinUntil(const std::function<bool()>& done, int milliseconds = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(QtMainLoopDriver, RunsPostedWorkAndTimersInsideQtsLoop) {
    application();
    platform::MainLoop::shared().reset();
    QtMainLoopDriver driver;
    std::vector<std::string> ran;
    platform::MainLoop::shared().post([&] { ran.push_back("posted"); });
    platform::MainLoop::shared().after(0.05, [&] { ran.push_back("timer"); });
    // From another thread too.
    std::thread([&] { platform::MainLoop::shared().post([&] { ran.push_back("from thread"); }); }).join();
    spinUntil([&] { return ran.size() == 3; });
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "from thread", "timer"}));
}

// The event tap posts to the main loop while it decides an event: the post must cost it a bounded
// moment whatever Qt's main thread is doing (idle, running the posted work, or stuck in a handler).
TEST(QtMainLoopDriver, APostFromAnotherThreadNeverWaitsOnQtsMainThread) {
    application();
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    QtMainLoopDriver driver;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr double boundMs = 100.0;
#else
    constexpr double boundMs = 20.0;
#endif
    constexpr int rounds = 300;
    std::atomic<int> ran{0};
    std::atomic<bool> release{false};
    std::vector<int> order;
    bool timerFired = false;
    double slowestMs = 0;
    std::thread worker([&] {
        auto timedPost = [&](platform::MainLoop::Work work) {
            const auto start = std::chrono::steady_clock::now();
            loop.post(std::move(work));
            slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        };
        // Each post waits for the main thread to have run the one before: the hand-over races with
        // the main thread finishing the previous wake-up.
        for (int i = 0; i < rounds; ++i) {
            timedPost([&, i] {
                order.push_back(i);
                ran.fetch_add(1);
            });
            while (ran.load() <= i) std::this_thread::yield();
        }
        // The main thread stuck in a handler: posts still return at once and run once it is free.
        timedPost([&] {
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = rounds; i < rounds + 50; ++i) timedPost([&, i] { order.push_back(i); });
        // A timer set from here re-arms Qt's timer on the main thread.
        loop.after(0.02, [&] { timerFired = true; });
        release.store(true);
    });
    spinUntil([&] { return order.size() == rounds + 50u && timerFired; }, 20000);
    worker.join();
    EXPECT_LT(slowestMs, boundMs);
    ASSERT_EQ(order.size(), rounds + 50u);
    EXPECT_TRUE(std::ranges::is_sorted(order));
    EXPECT_TRUE(timerFired);
}

TEST(InstanceChannel, ASecondLaunchHandsItsRequestToTheFirst) {
    application();
    testing::TemporaryDirectory folder;
    const auto socket = (folder.path() / "fenro.instance").string();
    int reopens = 0;
    std::vector<std::string> urls;
    InstanceChannel channel(socket, [&] { ++reopens; }, [&](std::string url) { urls.push_back(std::move(url)); });
    ASSERT_TRUE(channel.listen());
    const AppLaunchGuard::Environment environment;
    bool handedOver = false;
    std::thread second([&] {
        handedOver = AppLaunchGuard::activateExistingInstanceIfRunning({}, environment, socket, {"fenro://import?data=eyJ9"});
    });
    spinUntil([&] { return reopens == 1; });
    second.join();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(reopens, 1);
    EXPECT_EQ(urls, std::vector<std::string>{"fenro://import?data=eyJ9"});
    EXPECT_EQ(channel.refusedPeerCount(), 0);
    EXPECT_TRUE(InstanceChannel::isSameUserPeer(-1) == false);
}

TEST(AppLaunchGuard, NoInstanceMeansNoHandOverAndSkipRules) {
    application();
    testing::TemporaryDirectory folder;
    EXPECT_FALSE(AppLaunchGuard::activateExistingInstanceIfRunning({}, {}, (folder.path() / "none").string()));
    EXPECT_TRUE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(true, {}, {}));
    EXPECT_TRUE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(false, {}, {{"FENRO_SKIP_LAUNCH_GUARD", "1"}}));
    EXPECT_FALSE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(false, {}, {{"FENRO_SKIP_LAUNCH_GUARD", "true"}}));
    EXPECT_TRUE(AppLaunchGuard::shouldSkipInteractiveLaunchGuards(false, {"--run-e2e-matrix"}, {}));
    EXPECT_TRUE(AppLaunchGuard::isRelaunchEnvironment({{"FENRO_RELAUNCHED_FROM_DMG", "1"}}));
    // Per user and data folder, in a private folder.
    const auto a = AppLaunchGuard::instanceSocketPath("/home/a/.local/share");
    EXPECT_NE(a, AppLaunchGuard::instanceSocketPath("/home/b/.local/share"));
    EXPECT_EQ(a, AppLaunchGuard::instanceSocketPath("/home/a/.local/share"));
}

TEST(DesktopBackendChoice, TheTable) {
    struct Case {
        DesktopBackendKind requested;
        std::optional<std::string> display;
        bool reachable;
        DesktopBackendKind expected;
    };
    const Case cases[] = {
        {DesktopBackendKind::automatic, ":1", true, DesktopBackendKind::x11},
        {DesktopBackendKind::automatic, ":1", false, DesktopBackendKind::virtualDesktop},
        {DesktopBackendKind::automatic, std::nullopt, true, DesktopBackendKind::virtualDesktop},
        {DesktopBackendKind::virtualDesktop, ":1", true, DesktopBackendKind::virtualDesktop},
        {DesktopBackendKind::x11, std::nullopt, false, DesktopBackendKind::x11},
    };
    for (const auto& c : cases) {
        DesktopBackendEnvironment environment{.display = [&] { return c.display; },
                                              .isX11Reachable = [&](const std::string&) { return c.reachable; },
                                              .openX11 = {}};
        EXPECT_EQ(resolveDesktopBackend(c.requested, environment), c.expected);
    }
    // Asked for and unreachable: a readable error, nothing installed.
    DesktopBackendEnvironment unreachable{
        .display = [] { return std::optional<std::string>(":9"); },
        .isX11Reachable = [](const std::string&) { return false; },
        .openX11 = [](const std::string&) -> std::expected<platform::Services, std::string> { return std::unexpected("no server"); }};
    const auto result = installDesktopBackend(DesktopBackendKind::x11, unreachable);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("no server"), std::string::npos);
    EXPECT_EQ(desktopBackendKindFromString("wayland"), std::nullopt);
    EXPECT_EQ(desktopBackendKindFromString("virtual"), DesktopBackendKind::virtualDesktop);
}

} // namespace
} // namespace morvane::app
