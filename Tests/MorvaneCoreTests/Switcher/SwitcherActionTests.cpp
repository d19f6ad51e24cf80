#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/EventTap/WindowSwitcherActionExecutor.hpp"
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace morvane {
namespace {

namespace X = WindowSwitcherActionExecutor;
using R = ActionExecutionResult;

TEST(SwitcherActions, VerificationTurnsAnAcceptedChangeIntoCompletedOnlyWhenItIsSeen) {
    int checks = 0;
    std::vector<double> pauses;
    const auto sleep = [&](double s) { pauses.push_back(s); };
    const auto seenAt = [&](int n) { return [&checks, n] { return ++checks >= n; }; };
    EXPECT_EQ(X::pollVerification(R::submitted(), seenAt(3), sleep), R::completed());
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(pauses, (std::vector<double>{0.02, 0.02})) << "the first check at once";
    checks = 0, pauses.clear();
    EXPECT_EQ(X::pollVerification(R::completed(), seenAt(99), sleep), R::submitted());
    EXPECT_EQ(checks, 20);
    EXPECT_EQ(pauses.size(), 19u);
    checks = 0;
    EXPECT_EQ(X::pollVerification(R::indeterminate("?"), seenAt(99), sleep), R::indeterminate("?"));
    EXPECT_EQ(X::pollVerification(R::failed("no"), seenAt(1), sleep), R::failed("no"));
    EXPECT_EQ(checks, 20) << "a failure is not checked";
}

TEST(SwitcherActions, PrewarmsAreSpacedFourSecondsAnd64ProcessesAreRemembered) {
    CandidatePrewarmLimiter limiter;
    EXPECT_TRUE(limiter.shouldWarm(5, 100));
    EXPECT_FALSE(limiter.shouldWarm(5, 103));
    EXPECT_TRUE(limiter.shouldWarm(5, 104));
    EXPECT_TRUE(limiter.shouldWarm(6, 50)) << "a time later than now does not block";
    EXPECT_TRUE(limiter.shouldWarm(6, 40));
    CandidatePrewarmLimiter full;
    for (int pid = 1; pid <= 65; ++pid) EXPECT_TRUE(full.shouldWarm(pid, 200 + pid * 0.01));
    EXPECT_EQ(full.size(), 64u);
    EXPECT_TRUE(full.shouldWarm(1, 200.7)) << "the oldest was dropped";
}

TEST(SwitcherActions, RefusalsAnswerAtOnce) {
    auto env = WindowSwitcherActionEnvironment::live();
    env.isSelfCheckHost = [] { return false; };
    env.isAccessibilityTrusted = [] { return true; };
    env.application = [](platform::ProcessID pid) -> std::optional<platform::RunningApplication> {
        if (pid == 7) return platform::RunningApplication{.pid = 7};
        return std::nullopt;
    };
    X::setEnvironment(env);
    std::vector<R> results;
    const auto record = [&](R r) { results.push_back(std::move(r)); };
    X::performInline(WindowSwitcherInlineAction::closeWindow, {.windowID = 0, .pid = 7}, record);
    X::performInline(WindowSwitcherInlineAction::toggleMinimize, {.windowID = 3, .pid = 8}, record);
    X::activate({.windowID = 3, .pid = 8}, UUID::random(), record);
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) EXPECT_TRUE(r.isFailed());
    EXPECT_FALSE(X::isActivationInFlight());
    X::setEnvironment(WindowSwitcherActionEnvironment::live());
    results.clear();
    X::performInline(WindowSwitcherInlineAction::quitApp, {.windowID = 3, .pid = 7}, record);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], R::failed(LocalizationManager::shared().tr("switcher.error.test_host"))) << "a self-check host changes nothing";
}

// The live environment with access granted, every process running and `own` as our process.
WindowSwitcherActionEnvironment trustedEnvironment(platform::ProcessID own) {
    auto env = WindowSwitcherActionEnvironment::live();
    env.isSelfCheckHost = [] { return false; };
    env.isAccessibilityTrusted = [] { return true; };
    env.application = [](platform::ProcessID pid) -> std::optional<platform::RunningApplication> {
        return platform::RunningApplication{.pid = pid};
    };
    env.ownPID = [own] { return own; };
    // The accessibility recovery finds the window and has its requests taken.
    env.findRecoveryWindow = [](platform::ProcessID pid,
                                platform::WindowID window) -> std::optional<WindowSwitcherActionEnvironment::RecoveryWindow> {
        return WindowSwitcherActionEnvironment::RecoveryWindow{{pid, window}, false};
    };
    env.unminimize = [](const platform::AccessibilityElement&) { return platform::AccessibilityError::success; };
    env.activationHost = [](platform::ProcessID pid) -> std::optional<platform::ProcessID> { return pid; };
    env.isFrontmost = [](platform::ProcessID) { return false; };
    env.setFrontmost = [](platform::ProcessID) { return platform::AccessibilityError::success; };
    env.raiseWindow = [](const platform::AccessibilityElement&, platform::ProcessID, const std::function<bool()>&) {};
    env.isOnScreenFixedMainWindow = [](platform::ProcessID, platform::WindowID) { return false; };
    return env;
}

// Our own settings window: activated on the main thread only when it is the row's window and is
// open (shown, minimized, or the application hidden), and confirmed once it holds the focus while
// we are in front.
class SwitcherSelfActivationTest : public testing::VirtualTimeTest {
protected:
    static constexpr platform::ProcessID own = 42;
    void SetUp() override {
        VirtualTimeTest::SetUp();
        auto env = trustedEnvironment(own);
        env.frontmostPID = [this]() -> std::optional<platform::ProcessID> { return front; };
        env.isOwnApplicationHidden = [this] { return hidden; };
        env.unhideOwnApplication = [this] { hidden = false, steps.push_back("unhide"); };
        env.activateOwnWindow = [this](platform::WindowID) {
            steps.push_back("windowManager");
            return true;
        };
        env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
        env.now = [this] { return clock().uptime(); };
        X::setEnvironment(env);
        window.windowID = 900;
        window.exists = [this] { return exists; };
        window.isVisible = [this] { return visible; };
        window.isMiniaturized = [this] { return miniaturized; };
        window.isKey = [this] { return key; };
        window.deminiaturize = [this] { miniaturized = false, visible = true, steps.push_back("deminiaturize"); };
        window.makeKeyAndOrderFront = [this] { steps.push_back("raise"); };
    }
    void TearDown() override {
        X::cancelActivations();
        X::setEnvironment(WindowSwitcherActionEnvironment::live());
        VirtualTimeTest::TearDown();
    }
    std::vector<R> activate(const std::optional<SwitcherSettingsWindow>& w, platform::WindowID id = 900) {
        std::vector<R> results;
        X::activate({.windowID = id, .pid = own, .appName = "Fenro"}, UUID::random(), w, [&](R r) { results.push_back(r); });
        loop().runFor(5);
        return results;
    }
    SwitcherSettingsWindow window;
    std::optional<platform::ProcessID> front = 7;
    bool hidden = false, exists = true, visible = true, miniaturized = false, key = false;
    std::vector<std::string> steps;
};

TEST_F(SwitcherSelfActivationTest, OnlyTheOpenSettingsWindowIsActivated) {
    const auto unavailable = R::failed(LocalizationManager::shared().tr("switcher.error.window_unavailable"));
    EXPECT_EQ(activate(std::nullopt), std::vector<R>{unavailable}) << "no settings window given";
    EXPECT_EQ(activate(window, 901), std::vector<R>{unavailable}) << "another own window";
    visible = false;
    EXPECT_EQ(activate(window), std::vector<R>{unavailable}) << "closed";
    EXPECT_TRUE(steps.empty()) << "no watcher, nothing raised";
}

TEST_F(SwitcherSelfActivationTest, AMinimizedWindowOfAHiddenApplicationComesBackAndIsConfirmedWhenFocused) {
    visible = false, miniaturized = true, hidden = true;
    std::vector<R> results;
    X::activate({.windowID = 900, .pid = own, .appName = "Fenro"}, UUID::random(), window, [&](R r) { results.push_back(r); });
    EXPECT_EQ(steps, (std::vector<std::string>{"unhide", "deminiaturize", "windowManager", "raise"}));
    loop().runFor(0.3);
    EXPECT_TRUE(results.empty()) << "not focused yet";
    EXPECT_TRUE(X::isActivationInFlight());
    front = own, key = true;
    loop().runFor(0.3);
    EXPECT_EQ(results, std::vector<R>{R::completed()});
}

TEST_F(SwitcherSelfActivationTest, AWindowThatNeverTakesTheFocusFailsAfterTheGraceStage) {
    FenroLog::clearFlightRecorder();
    const auto results = activate(window);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isFailed());
    EXPECT_GE(std::count(steps.begin(), steps.end(), "raise"), 2) << "one recovery raised it again";
    const auto lines = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
    const std::string line = "self-activation retry path=windowManager accepted=true window=900";
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.find(line) != std::string::npos && l.find("INFO") != std::string::npos; }))
        << "the retry leaves its line";
}

// Other parts (the tap's passive click inspection) hold back while an activation is unresolved
// and a little after: 0.4 s after it resolves, 0.2 s after it enters its grace stage (the grace
// stage itself does not hold them back), and not at all after an up-front refusal.
TEST_F(SwitcherSelfActivationTest, TheInFlightFlagCoolsDownAfterTheResultAndAfterTheGraceStageBegins) {
    front = own, key = true;
    std::vector<R> results;
    X::activate({.windowID = 900, .pid = own, .appName = "Fenro"}, UUID::random(), window, [&](R r) { results.push_back(r); });
    ASSERT_EQ(results, std::vector<R>{R::completed()}) << "the first probe confirms before activate returns";
    EXPECT_TRUE(X::isActivationInFlight());
    loop().runFor(0.39);
    EXPECT_TRUE(X::isActivationInFlight()) << "0.39 s after the result";
    loop().runFor(0.02);
    EXPECT_FALSE(X::isActivationInFlight()) << "0.41 s after the result";

    // A window that never takes the focus: the flag drops 0.2 s into the grace stage, long before
    // the failure arrives, and the failure adds no cooldown of its own.
    front = 7, key = false;
    results.clear();
    const double start = clock().uptime();
    X::activate({.windowID = 900, .pid = own, .appName = "Fenro"}, UUID::random(), window, [&](R r) { results.push_back(r); });
    std::optional<double> dropped;
    while (results.empty() && clock().uptime() - start < 10) {
        loop().runFor(0.01);
        if (!dropped && !X::isActivationInFlight()) dropped = clock().uptime();
        if (dropped && results.empty()) {
            EXPECT_FALSE(X::isActivationInFlight()) << "the flag came back during the grace stage";
        }
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isFailed());
    ASSERT_TRUE(dropped.has_value());
    const double done = clock().uptime();
    EXPECT_NEAR(done - *dropped, 3.0 - 0.2, 0.05) << "the grace stage lasts 3 s, its cooldown 0.2 s";
    EXPECT_FALSE(X::isActivationInFlight()) << "the failure after the grace stage has no cooldown";

    // An up-front refusal holds nothing back.
    results.clear();
    EXPECT_EQ(activate(std::nullopt).size(), 1u);
    EXPECT_FALSE(X::isActivationInFlight());
}

// A second commit while the first is still being confirmed: the first ends as cancelled at once,
// and only the second is confirmed.
TEST_F(SwitcherSelfActivationTest, ASecondCommitCancelsTheFirst) {
    std::vector<std::pair<int, R>> results;
    X::activate({.windowID = 900, .pid = own, .appName = "Fenro"}, UUID::random(), window,
                [&](R r) { results.emplace_back(1, r); });
    loop().runFor(0.1);
    ASSERT_TRUE(results.empty()) << "the first is still being confirmed";
    X::activate({.windowID = 900, .pid = own, .appName = "Fenro"}, UUID::random(), window,
                [&](R r) { results.emplace_back(2, r); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(1, R::cancelled()));
    front = own, key = true;
    loop().runFor(0.5);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::make_pair(2, R::completed()));
}

// Each watched activation leaves its latency and how it ended in the shared statistics that
// support info reports; one the user cancelled by committing another leaves nothing.
TEST_F(SwitcherSelfActivationTest, EveryWatchedActivationButACancelledOneIsRecordedForSupportInfo) {
    auto& tracker = ActivationLatencyTracker::shared();
    tracker.reset();
    front = own, key = true;
    EXPECT_EQ(activate(window), std::vector<R>{R::completed()});
    front = 7, key = false;
    ASSERT_EQ(activate(window).size(), 1u);
    std::vector<R> results;
    X::activate({.windowID = 900, .pid = own, .appName = "Fenro"}, UUID::random(), window, [&](R r) { results.push_back(r); });
    loop().runFor(0.1);
    X::activate({.windowID = 900, .pid = own, .appName = "Fenro"}, UUID::random(), window, [&](R r) { results.push_back(r); });
    ASSERT_EQ(results, std::vector<R>{R::cancelled()});
    loop().runFor(1.5);
    front = own, key = true;
    loop().runFor(0.5);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], R::completed());

    const auto stats = tracker.stats("self(Fenro)");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->totalAttempts, 3) << "the cancelled one is not counted";
    EXPECT_EQ(stats->completedCount, 2);
    EXPECT_EQ(stats->graceCompletedCount, 1) << "the last came forward in the grace stage";
    EXPECT_EQ(stats->timeoutCount, 1);
    EXPECT_GE(stats->maxMs, 3000) << "the timed-out one waited through both stages";
    EXPECT_EQ(tracker.diagnosticSummary(8).rfind("self(Fenro)[n=3,", 0), 0u) << tracker.diagnosticSummary(8);
    tracker.reset();
}

// Another application's window: the request is made unless the user switched to a third
// application meanwhile. Our panel coming to the front for its search, or handing the front back
// as it closes, is no such switch.
TEST(SwitcherActions, OnlyASwitchToAThirdApplicationCancelsTheActivation) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9, other = 8;
    struct Case {
        platform::ProcessID startingFront, laterFront;
        bool requested;
    } const cases[] = {
        {own, editor, true}, {editor, own, true}, {editor, editor, true}, {editor, target, true}, {editor, other, false},
    };
    for (const auto& c : cases) {
        std::atomic<int> calls = 0;
        std::atomic<bool> requested = false;
        auto env = trustedEnvironment(own);
        env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
        env.frontmostPID = [&]() -> std::optional<platform::ProcessID> { return calls++ == 0 ? c.startingFront : c.laterFront; };
        env.activateWindow = [&](platform::ProcessID, platform::WindowID, const std::function<bool()>&) {
            requested = true;
            return false; // nothing to confirm afterwards
        };
        X::setEnvironment(env);
        std::vector<R> results;
        X::activate({.windowID = 3, .pid = target}, UUID::random(), [&](R r) { results.push_back(r); });
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); })) << c.startingFront << " → " << c.laterFront;
        EXPECT_EQ(requested.load(), c.requested) << c.startingFront << " → " << c.laterFront;
        if (!c.requested) {
            EXPECT_EQ(results, std::vector<R>{R::cancelled()});
        }
        X::cancelActivations();
        X::setEnvironment(WindowSwitcherActionEnvironment::live());
    }
}

// The window manager names no window active after the request (it left the window where it was):
// the application last in front still counts as the front one and names its window focused, yet
// nothing came forward, so the switch is not confirmed until a window is active.
TEST(SwitcherActions, ASwitchIsConfirmedOnlyOnceAWindowIsActive) {
    constexpr platform::ProcessID own = 42, target = 9;
    std::atomic<bool> anyActive = false;
    auto env = trustedEnvironment(own);
    env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
    env.frontmostPID = []() -> std::optional<platform::ProcessID> { return target; };
    env.activateWindow = [](platform::ProcessID, platform::WindowID, const std::function<bool()>&) { return true; };
    env.focusedWindowID = [](platform::ProcessID) -> std::optional<platform::WindowID> { return 3; };
    env.activeWindow = [&]() -> std::optional<platform::WindowID> {
        return anyActive ? std::optional<platform::WindowID>(3) : std::nullopt;
    };
    env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
    X::setEnvironment(env);
    std::vector<R> results;
    X::activate({.windowID = 3, .pid = target}, UUID::random(), [&](R r) { results.push_back(r); });
    platform::MainLoop::shared().runUntil([] { return false; }, 0.4);
    EXPECT_TRUE(results.empty()) << "no window is active: not confirmed";
    anyActive = true;
    EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 2.0));
    EXPECT_EQ(results, std::vector<R>{R::completed()});
    X::cancelActivations();
    X::setEnvironment(WindowSwitcherActionEnvironment::live());
}

// The watcher saw the target in front with its window focused; the result still stands only if
// the front application read afresh as the request finishes is the target. The finish line says
// what came out and what was in front.
TEST(SwitcherActions, AConfirmedSwitchIsCheckedOnceMoreAgainstTheFrontAsItFinishes) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9, other = 8;
    struct Case {
        platform::ProcessID frontAtFinish;
        R expected;
    } const cases[] = {{target, R::completed()}, {other, R::cancelled()}, {editor, R::cancelled()}};
    for (const auto& c : cases) {
        FenroLog::clearFlightRecorder();
        std::atomic<bool> requested = false;
        auto env = trustedEnvironment(own);
        env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
        env.frontmostPID = [&]() -> std::optional<platform::ProcessID> { return requested ? target : editor; };
        env.syncFrontmostPID = [&]() -> std::optional<platform::ProcessID> { return c.frontAtFinish; };
        env.activateWindow = [&](platform::ProcessID, platform::WindowID, const std::function<bool()>&) { return requested = true; };
        env.focusedWindowID = [](platform::ProcessID) -> std::optional<platform::WindowID> { return 3; };
        env.activeWindow = []() -> std::optional<platform::WindowID> { return 3; };
        env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
        X::setEnvironment(env);
        std::vector<R> results;
        X::activate({.windowID = 3, .pid = target}, UUID::random(), [&](R r) { results.push_back(r); });
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 2.0)) << c.frontAtFinish;
        EXPECT_EQ(results, std::vector<R>{c.expected}) << c.frontAtFinish;
        const auto lines = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
        const auto line = fmt::format("activation finish result={} targetPID=9 window=3 startingFront=5 "
                                      "currentFront={} currentOperation=true",
                                      c.expected == R::completed() ? "completed" : "cancelled", c.frontAtFinish);
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) {
            return l.find(line) != std::string::npos && l.find("INFO") != std::string::npos && l.find("[WindowSwitcher]") != std::string::npos;
        }))
            << c.frontAtFinish << ": " << line;
        X::cancelActivations();
        X::setEnvironment(WindowSwitcherActionEnvironment::live());
    }
}

// The target quits while its switch is watched, another of its windows focused: the switch fails
// at once and leaves a warning with what the probes saw in front and focused.
TEST(SwitcherActions, ASwitchThatFailsLeavesAWarningWithWhatWasSeen) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9;
    FenroLog::clearFlightRecorder();
    std::atomic<int> probes = 0;
    auto env = trustedEnvironment(own);
    env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
    env.application = [&](platform::ProcessID pid) -> std::optional<platform::RunningApplication> {
        return platform::RunningApplication{.pid = pid, .isTerminated = pid == target && probes.load() > 1};
    };
    std::atomic<bool> requested = false;
    env.frontmostPID = [&]() -> std::optional<platform::ProcessID> { return requested ? target : editor; };
    env.activateWindow = [&](platform::ProcessID, platform::WindowID, const std::function<bool()>&) { return requested = true; };
    // Another window of the target has the focus: not confirmed.
    env.focusedWindowID = [&](platform::ProcessID) -> std::optional<platform::WindowID> {
        ++probes;
        return 4;
    };
    env.activeWindow = []() -> std::optional<platform::WindowID> { return 4; };
    env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
    X::setEnvironment(env);
    std::vector<R> results;
    X::activate({.windowID = 3, .pid = target}, UUID::random(), [&](R r) { results.push_back(r); });
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 3.0));
    EXPECT_TRUE(results.front().isFailed());
    const auto lines = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
    const std::string line = "activation unconfirmed stage=failedEarly pid=9 window=3 appKitAccepted=alreadyFront observedFront=9 focusedWindow=4 ";
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.find(line) != std::string::npos && l.find("WARN") != std::string::npos; }))
        << line;
    X::cancelActivations();
    X::setEnvironment(WindowSwitcherActionEnvironment::live());
}

// The window manager leaves the first request unanswered: the recovery finds the window afresh
// among the application's own (restoring it when minimized), asks the application to the front
// through its accessibility element and raises the window, and the switch is confirmed once that
// took. The recovery leaves a line with what it did.
TEST(SwitcherActions, AnUnansweredSwitchIsRecoveredThroughAccessibility) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9, host = 7;
    FenroLog::clearFlightRecorder();
    std::mutex lock;
    std::vector<std::string> steps;
    const auto step = [&](std::string s) {
        std::lock_guard guard(lock);
        steps.push_back(std::move(s));
    };
    std::atomic<bool> raised = false;
    auto env = trustedEnvironment(own);
    env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
    env.frontmostPID = [&]() -> std::optional<platform::ProcessID> { return raised ? target : editor; };
    env.activateWindow = [&](platform::ProcessID, platform::WindowID, const std::function<bool()>&) {
        step("request");
        return true; // taken, and then left unanswered
    };
    env.focusedWindowID = [&](platform::ProcessID) -> std::optional<platform::WindowID> { return raised ? 3 : 4; };
    env.activeWindow = [&]() -> std::optional<platform::WindowID> { return raised ? 3 : 4; };
    env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
    const platform::AccessibilityElement element{target, 3};
    env.findRecoveryWindow = [&](platform::ProcessID pid, platform::WindowID window)
        -> std::optional<WindowSwitcherActionEnvironment::RecoveryWindow> {
        step(fmt::format("find {} {}", pid, window));
        return WindowSwitcherActionEnvironment::RecoveryWindow{element, true};
    };
    env.unminimize = [&](const platform::AccessibilityElement& e) {
        step(e == element ? "unminimize" : "unminimize another");
        return platform::AccessibilityError::success;
    };
    env.activationHost = [&](platform::ProcessID) -> std::optional<platform::ProcessID> { return host; };
    env.isFrontmost = [](platform::ProcessID) { return false; };
    env.setFrontmost = [&](platform::ProcessID pid) {
        step(fmt::format("frontmost {}", pid));
        return platform::AccessibilityError::success;
    };
    env.raiseWindow = [&](const platform::AccessibilityElement& e, platform::ProcessID pid, const std::function<bool()>& stillWanted) {
        step(fmt::format("raise {} {}", e == element ? "window" : "another", pid));
        raised = stillWanted();
    };
    X::setEnvironment(env);
    std::vector<R> results;
    X::activate({.windowID = 3, .pid = target, .bundleIdentifier = "org.example.viewer"}, UUID::random(), [&](R r) { results.push_back(r); });
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 3.0));
    EXPECT_EQ(results, std::vector<R>{R::completed()});
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(steps, (std::vector<std::string>{"request", "find 9 3", "unminimize", "frontmost 7", "raise window 9"}));
    }
    const auto lines = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
    const std::string expected = "AX activation recovery app=org.example.viewer pid=9 window=3 host=7 frontmostAX=0";
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.find(expected) != std::string::npos && l.find("INFO") != std::string::npos; }))
        << expected;
    X::cancelActivations();
    X::setEnvironment(WindowSwitcherActionEnvironment::live());
}

// What stands in the way of the recovery is what the person is told, at once rather than after
// the grace stage.
TEST(SwitcherActions, ARecoveryThatCannotBringTheWindowForwardSaysWhy) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9;
    using E = platform::AccessibilityError;
    struct Case {
        const char* name;
        bool windowFound, trustedLater, hostAnswers, alreadyFront;
        E frontmost;
        const char* key;
    } const cases[] = {
        {"window gone", false, true, true, false, E::success, "switcher.error.window_unavailable"},
        {"trust withdrawn", true, false, true, false, E::success, "switcher.error.accessibility_missing"},
        {"no answer from the main thread", true, true, false, false, E::success, "action.window.check_timeout"},
        {"accessibility disabled", true, true, true, false, E::apiDisabled, "switcher.error.accessibility_missing"},
        {"cannot complete", true, true, true, false, E::cannotComplete, "action.window.check_timeout"},
        {"any other error", true, true, true, false, E::failure, "switcher.error.activate_failed"},
    };
    for (const auto& c : cases) {
        std::atomic<int> trustQuestions = 0;
        auto env = trustedEnvironment(own);
        env.isAccessibilityTrusted = [&] { return trustQuestions++ == 0 || c.trustedLater; };
        env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
        env.frontmostPID = []() -> std::optional<platform::ProcessID> { return editor; };
        env.activateWindow = [](platform::ProcessID, platform::WindowID, const std::function<bool()>&) { return true; };
        env.focusedWindowID = [](platform::ProcessID) -> std::optional<platform::WindowID> { return 4; };
        env.activeWindow = []() -> std::optional<platform::WindowID> { return 4; };
        env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
        env.findRecoveryWindow = [&](platform::ProcessID, platform::WindowID) -> std::optional<WindowSwitcherActionEnvironment::RecoveryWindow> {
            if (!c.windowFound) return std::nullopt;
            return WindowSwitcherActionEnvironment::RecoveryWindow{{target, 3}, false};
        };
        env.unminimize = [](const platform::AccessibilityElement&) { return E::success; };
        env.activationHost = [&](platform::ProcessID pid) -> std::optional<platform::ProcessID> {
            return c.hostAnswers ? std::optional(pid) : std::nullopt;
        };
        env.isFrontmost = [&](platform::ProcessID) { return c.alreadyFront; };
        env.setFrontmost = [&](platform::ProcessID) { return c.frontmost; };
        env.raiseWindow = [](const platform::AccessibilityElement&, platform::ProcessID, const std::function<bool()>&) {};
        X::setEnvironment(env);
        std::vector<R> results;
        X::activate({.windowID = 3, .pid = target, .appName = "Viewer"}, UUID::random(), [&](R r) { results.push_back(r); });
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 0.8)) << c.name << ": before the primary stage ends";
        EXPECT_EQ(results, std::vector<R>{R::failed(LocalizationManager::shared().tr(c.key))}) << c.name;
        X::cancelActivations();
        X::setEnvironment(WindowSwitcherActionEnvironment::live());
    }
}

// Whether the first request can have been honoured: a window manager that takes no activation
// requests drops a window's, and an application with no window to bring forward takes none. The
// watcher is told (it then recovers as soon as its first probe has seen no effect, as its own rows
// show), and the warning of a switch that then fails says the request was not accepted.
TEST(SwitcherActions, ARefusedFirstRequestIsSaidNotAccepted) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9;
    struct Case {
        const char* name;
        platform::WindowID window;
        bool managerTakesActivation, applicationTakesActivation;
        const char* accepted;
    } const cases[] = {
        {"a window, the manager takes requests", 3, true, true, "true"},
        {"a window, the manager takes none", 3, false, true, "false"},
        {"no window, the application comes forward", 0, true, true, "true"},
        {"no window, nothing to bring forward", 0, true, false, "false"},
    };
    for (const auto& c : cases) {
        FenroLog::clearFlightRecorder();
        auto env = trustedEnvironment(own);
        env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
        env.frontmostPID = []() -> std::optional<platform::ProcessID> { return editor; };
        env.activateWindow = [](platform::ProcessID, platform::WindowID, const std::function<bool()>&) { return true; };
        env.activateApplication = [&c](platform::ProcessID) { return c.applicationTakesActivation; };
        env.windowManagerTakesActivation = [&c] { return c.managerTakesActivation; };
        env.activeWindow = []() -> std::optional<platform::WindowID> { return 4; };
        env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
        // The recovery cannot bring it forward either: the switch fails there.
        env.setFrontmost = [](platform::ProcessID) { return platform::AccessibilityError::failure; };
        X::setEnvironment(env);
        std::vector<R> results;
        X::activate({.windowID = c.window, .pid = target, .appName = "Viewer"}, UUID::random(), [&](R r) { results.push_back(r); });
        ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 2.0)) << c.name;
        EXPECT_TRUE(results.front().isFailed()) << c.name;
        const std::string line = fmt::format("appKitAccepted={} observedFront=5 ", c.accepted);
        const auto lines = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) {
            return l.find("activation unconfirmed") != std::string::npos && l.find(line) != std::string::npos;
        })) << c.name << ": " << line << "\n" << fmt::format("{}", fmt::join(lines, "\n"));
        X::cancelActivations();
        X::setEnvironment(WindowSwitcherActionEnvironment::live());
    }
}

// A switch that never shows its effect: the application is slow to come forward when a window
// manager takes activation requests, but with none taking them no wait would have helped, and the
// person is not told the application is still waking up.
TEST(SwitcherActions, ASwitchNoManagerCouldTakeIsNotBlamedOnASlowApplication) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9;
    struct Case {
        const char* name;
        bool managerTakesActivation;
        std::string message;
    } const cases[] = {
        {"the manager takes requests", true, L10n::tr("switcher.error.activation_timeout_app_fmt", "Viewer")},
        {"no manager takes requests", false, LocalizationManager::shared().tr("switcher.error.activate_failed")},
    };
    for (const auto& c : cases) {
        auto env = trustedEnvironment(own);
        env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
        // The recovery's requests are taken, and nothing ever comes forward.
        env.frontmostPID = []() -> std::optional<platform::ProcessID> { return editor; };
        env.activateWindow = [](platform::ProcessID, platform::WindowID, const std::function<bool()>&) { return true; };
        env.windowManagerTakesActivation = [&c] { return c.managerTakesActivation; };
        env.activeWindow = []() -> std::optional<platform::WindowID> { return 4; };
        env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
        X::setEnvironment(env);
        std::vector<R> results;
        X::activate({.windowID = 3, .pid = target, .appName = "Viewer"}, UUID::random(), [&](R r) { results.push_back(r); });
        ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 8.0)) << c.name;
        EXPECT_EQ(results, std::vector<R>{R::failed(c.message)}) << c.name;
        X::cancelActivations();
        X::setEnvironment(WindowSwitcherActionEnvironment::live());
    }
}

// A window whose main flag cannot be set never becomes its application's focused window: with the
// application in front and the window on screen, that is the switch confirmed.
TEST(SwitcherActions, AWindowThatCanNeverBeMainIsConfirmedWithItsApplicationInFront) {
    constexpr platform::ProcessID own = 42, target = 9;
    for (const bool fixedMain : {true, false}) {
        auto env = trustedEnvironment(own);
        env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
        env.frontmostPID = []() -> std::optional<platform::ProcessID> { return target; };
        env.activateWindow = [](platform::ProcessID, platform::WindowID, const std::function<bool()>&) { return true; };
        env.focusedWindowID = [](platform::ProcessID) -> std::optional<platform::WindowID> { return 4; };
        env.activeWindow = []() -> std::optional<platform::WindowID> { return 4; };
        env.subscribeActivations = [](std::function<void()>) { return std::function<void()>([] {}); };
        env.isOnScreenFixedMainWindow = [&](platform::ProcessID pid, platform::WindowID window) { return fixedMain && pid == target && window == 3; };
        env.findRecoveryWindow = [](platform::ProcessID, platform::WindowID) -> std::optional<WindowSwitcherActionEnvironment::RecoveryWindow> {
            return std::nullopt;
        };
        X::setEnvironment(env);
        std::vector<R> results;
        X::activate({.windowID = 3, .pid = target}, UUID::random(), [&](R r) { results.push_back(r); });
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }, 2.0)) << fixedMain;
        EXPECT_EQ(results, std::vector<R>{fixedMain ? R::completed() : R::failed(LocalizationManager::shared().tr("switcher.error.window_unavailable"))})
            << fixedMain;
        X::cancelActivations();
        X::setEnvironment(WindowSwitcherActionEnvironment::live());
    }
}

// A new switcher session cancels what the last one left under way: another application's
// activation that is still at work on the activation queue ends as cancelled, is no longer in
// flight, and is not confirmed afterwards even though its window request went through.
TEST(SwitcherActions, CancellingActivationsEndsAWaitingActivationOfAnotherApplicationAsCancelled) {
    constexpr platform::ProcessID own = 42, editor = 5, target = 9;
    std::atomic<bool> entered = false, release = false;
    std::atomic<int> focusQuestions = 0;
    auto env = trustedEnvironment(own);
    env.isRelated = [](platform::ProcessID, platform::ProcessID) { return false; };
    env.frontmostPID = []() -> std::optional<platform::ProcessID> { return editor; };
    env.activateWindow = [&](platform::ProcessID, platform::WindowID, const std::function<bool()>&) {
        entered = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    env.focusedWindowID = [&](platform::ProcessID) -> std::optional<platform::WindowID> {
        ++focusQuestions;
        return 3; // it would confirm, were it still wanted
    };
    X::setEnvironment(env);
    // The cooldown an earlier activation left (0.4 s) runs out first: in flight then means this one.
    platform::MainLoop::shared().runUntil([] { return !X::isActivationInFlight(); }, 1.0);
    std::vector<R> results;
    X::activate({.windowID = 3, .pid = target}, UUID::random(), [&](R r) { results.push_back(r); });
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return entered.load(); })) << "the request reaches the activation queue";
    EXPECT_TRUE(X::isActivationInFlight());
    X::cancelActivations();
    EXPECT_FALSE(X::isActivationInFlight()) << "cancelled at once, before the queue lets go";
    release = true;
    EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return !results.empty(); }));
    platform::MainLoop::shared().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(results, std::vector<R>{R::cancelled()}) << "exactly one result";
    EXPECT_EQ(focusQuestions.load(), 0) << "no confirmation is sought for a cancelled request";
    X::setEnvironment(WindowSwitcherActionEnvironment::live());
}

} // namespace
} // namespace morvane
