#include "MorvaneApp/DesktopBackendChoice.hpp"
#include "MorvaneApp/QtMainLoopDriver.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace morvane::app {
namespace {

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

// Work that runs a loop of its own (a modal dialog's) still sees later work and timers run, and a
// timer cancelled meanwhile leaves the next one to fire when it should.
TEST(QtMainLoopDriver, WorkInsideANestedLoopAndMovedTimersStillRun) {
    application();
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    QtMainLoopDriver driver;
    std::vector<std::string> ran;
    auto late = loop.after(5.0, [&] { ran.push_back("cancelled"); });
    loop.post([&] {
        QEventLoop nested;
        // Ends the nested loop should the driver never run inside it (the order then tells).
        QTimer::singleShot(3000, &nested, &QEventLoop::quit);
        loop.post([&] { ran.push_back("posted inside"); });
        loop.after(0.02, [&] {
            ran.push_back("timer inside");
            nested.quit();
        });
        nested.exec();
        ran.push_back("nested loop ended");
    });
    spinUntil([&] { return ran.size() == 3; });
    late.cancel();
    loop.after(0.01, [&] { ran.push_back("after the cancel"); });
    spinUntil([&] { return ran.size() == 4; });
    EXPECT_EQ(ran, (std::vector<std::string>{"posted inside", "timer inside", "nested loop ended", "after the cancel"}));
}

// A timer called off on another thread (the trail's coach once the stroke has left its start)
// moves the main thread's next wake-up without waking it, at the cancel or at the deadline.
TEST(QtMainLoopDriver, ATimerCancelledOnAnotherThreadWakesNothing) {
    application();
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    QtMainLoopDriver driver;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    // The main thread's wake-ups over 0.3 s that end with one of the loop's own timers.
    auto wakeUpsUntilTheEnd = [&](const std::function<void()>& meanwhile) {
        int wakeUps = 0;
        QEventLoop waiting;
        auto counted = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
        loop.after(0.3, [&] { waiting.quit(); });
        QTimer::singleShot(0, [&] { meanwhile(); });
        // Ends the wait should the loop's timer never fire (the count then tells).
        QTimer::singleShot(3000, &waiting, &QEventLoop::quit);
        waiting.exec();
        QObject::disconnect(counted);
        return wakeUps;
    };
    // Two rounds each, the fewest wake-ups of each kept (a stray event of the toolkit's counts once).
    int plain = 1000, cancelled = 1000;
    bool ran = false;
    for (int round = 0; round < 2; ++round) {
        plain = std::min(plain, wakeUpsUntilTheEnd([] {}));
        cancelled = std::min(cancelled, wakeUpsUntilTheEnd([&] {
            auto coach = loop.after(0.15, [&] { ran = true; });
            std::thread([&loop, coach] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                coach.cancel();
                loop.timersCancelled();
            }).detach();
        }));
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(cancelled, plain) << "the cancelled timer woke the main thread";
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

    // Without an X server the program does not start, and says why and what to do; the virtual
    // desktop only when asked for, and then without a word.
    const struct {
        DesktopBackendKind requested;
        std::optional<std::string> display;
        bool wayland;
        std::vector<std::string> errorParts;
    } told[] = {
        {DesktopBackendKind::automatic, std::nullopt, false, {"DISPLAY is not set", "--backend=virtual"}},
        {DesktopBackendKind::automatic, ":7", false, {"no X server answers at :7", "--backend=virtual"}},
        {DesktopBackendKind::automatic, std::nullopt, true, {"Wayland is not supported yet", "--backend=virtual"}},
        {DesktopBackendKind::virtualDesktop, ":7", true, {}},
    };
    for (const auto& c : told) {
        DesktopBackendEnvironment environment{.display = [&] { return c.display; },
                                              .isX11Reachable = [](const std::string&) { return false; },
                                              .openX11 = {},
                                              .waylandSession = [&] { return c.wayland; }};
        const auto installed = installDesktopBackend(c.requested, environment);
        ASSERT_EQ(installed.has_value(), c.errorParts.empty());
        if (installed) {
            EXPECT_TRUE(installed->notices.empty());
            continue;
        }
        for (const auto& part : c.errorParts) EXPECT_NE(installed.error().find(part), std::string::npos) << installed.error();
    }
    EXPECT_EQ(desktopBackendKindFromString("virtual"), DesktopBackendKind::virtualDesktop);

    // A server that went while it was opened fails the open with whatever reply did not come: that
    // start found no server, and says what a start whose server never answered says.
    const auto atSeven = [](bool reachable, std::string openError, bool gone) {
        return DesktopBackendEnvironment{
            .display = [] { return std::optional<std::string>(":7"); },
            .isX11Reachable = [reachable](const std::string&) { return reachable; },
            .openX11 = [openError](const std::string&) -> std::expected<platform::Services, std::string> {
                return std::unexpected(openError);
            },
            .serverGone = [gone] { return gone; }};
    };
    const auto never = atSeven(false, "no X server answers at display \":7\"", false);
    const auto lost = atSeven(true, "the X server lacks the XInputExtension", true);
    for (const auto requested : {DesktopBackendKind::automatic, DesktopBackendKind::x11}) {
        const auto neverAnswered = installDesktopBackend(requested, never);
        const auto wentAway = installDesktopBackend(requested, lost);
        ASSERT_FALSE(neverAnswered);
        ASSERT_FALSE(wentAway);
        EXPECT_EQ(wentAway.error(), neverAnswered.error()) << toString(requested);
        EXPECT_EQ(wentAway.error(), noXServerError(requested, ":7")) << toString(requested);
    }
}

} // namespace
} // namespace morvane::app
