/*
 * Runs AutoWindowFocusManager on a virtual desktop with three applications and checks which one is
 * in front after a window is closed or minimized. Each test changes the desktop first, then calls
 * scheduleFocusNext or relies on the observation the manager started, and lets time pass until the
 * front changes or a fixed wait ends. The main loop runs on virtual time while window queries are
 * answered on a real thread, so waiting goes through settle or waitForFront. The last tests also
 * drive FocusNativeObservation directly and compare the events it emits.
 */
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/FocusCandidateEnvironment.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace morvane {
namespace {

// Focus recovery end to end on the virtual desktop: the live environment, with the test-process
// refusal lifted (nothing outside this process is touched here).
class FocusRecoveryDesktopTest : public testing::VirtualTimeTest {
protected:
    // The desktop is installed before the manager is built, and the editor is activated before
    // recovery starts, so the manager begins with the editor in front.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop = platform::VirtualDesktop::create();
        desktop->install();
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}, .visibleBounds = platform::Rect{{0, 25}, {1440, 875}}});
        // The launch date is part of a process's identity in the recovery events:
        // TheObservationReportsWhatRecoveryNeeds expects mail's termination to carry exactly
        // 1.8e9.
        mail = desktop->addApplication({.bundleIdentifier = "com.example.mail", .name = "Mail", .launchDate = 1.8e9});
        mailWindow = desktop->addWindow({.ownerPid = mail, .title = "Inbox", .frame = {{50, 60}, {700, 500}}});
        browser = desktop->addApplication({.bundleIdentifier = "com.example.browser", .name = "Browser", .launchDate = 1.8e9 + 1});
        // Tab 3 is added first and Tab 1 last, each inserted at index 0. browserWindows[0] is
        // therefore Tab 1 at x = 110, the newest window, which the tests expect to be the
        // browser's topmost.
        for (int i = 3; i >= 1; --i) {
            browserWindows.insert(browserWindows.begin(),
                                  desktop->addWindow({.ownerPid = browser, .title = "Tab " + std::to_string(i),
                                                      .frame = {{100.0 + 10 * i, 100}, {800, 600}}}));
        }
        // The editor starts without windows, so the first one a test adds is also its only one.
        editor = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor", .launchDate = 1.8e9 + 2});
        desktop->activateApplication(editor);
        loop().runUntilIdle();
        // The first rule must answer false for recovery to act; InATestProcessTheLiveStepsRefuse
        // sets it to true and gets no focus change at all.
        rules = {[] { return false; }, [] { return true; }};
        manager = std::make_unique<AutoWindowFocusManager>(FocusRecoveryEnvironment::liveWithRules(rules));
        manager->startAutoFocusRecovery();
        loop().runUntilIdle();
    }
    // The manager goes first, and the settle runs while the desktop is still installed, so work
    // already queued ends against that desktop. Only then is the platform replaced and the base
    // class torn down.
    void TearDown() override {
        manager.reset();
        settle(0.2);
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    // Virtual time on the main loop while the native window queue answers in real time.
    void settle(double seconds) {
        // Each pass is 10 ms of virtual time and at least 2 ms of real time: settle(2.5) makes
        // about 250 passes and takes at least half a real second.
        for (double t = 0; t < seconds; t += 0.01) {
            loop().runFor(0.01);
            // Give the native window queue's real thread time to answer before virtual time moves on.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Handles replies posted during the sleep at the current virtual time, before the next
            // 10 ms step can fire later timers.
            loop().runUntilIdle();
        }
        loop().runUntilIdle();
    }
    // Polls once per 10 ms step and returns as soon as the front matches, so a latency measured
    // after it can exceed the real one by up to about a step.
    bool waitForFront(platform::ProcessID pid, double seconds = 2.5) {
        for (double t = 0; t < seconds; t += 0.01) {
            if (desktop->frontmostPid() == pid) return true;
            settle(0.01);
        }
        // The loop checks before each step, so a change made by the last step is seen only here.
        return desktop->frontmostPid() == pid;
    }
    // Leaves the new window as the editor's focused one, with the resulting notifications
    // delivered. Tests in which another application may be in front activate the editor themselves
    // afterwards.
    platform::WindowID addEditorWindow(const std::string& title) {
        const auto id = desktop->addWindow({.ownerPid = editor, .title = title, .frame = {{200, 150}, {900, 650}}});
        desktop->focusWindow(id);
        loop().runUntilIdle();
        return id;
    }

    std::shared_ptr<platform::VirtualDesktop> desktop;
    platform::ProcessID mail = 0, browser = 0, editor = 0;
    platform::WindowID mailWindow = 0;
    std::vector<platform::WindowID> browserWindows;
    FocusHostRules rules;
    std::unique_ptr<AutoWindowFocusManager> manager;
};

TEST_F(FocusRecoveryDesktopTest, ClosingTheOnlyWindowFocusesTheTopmostWindowOfTheNextApplication) {
    const auto draft = addEditorWindow("Draft");
    desktop->removeWindow(draft);
    // The second argument is a pid whose windows recovery must skip; nullopt skips none.
    manager->scheduleFocusNext(draft, std::nullopt);
    ASSERT_TRUE(waitForFront(browser));
    // The application can come to the front before its window gets focus, so this allows about one
    // more virtual second. If it runs out, the expectations below report the failure.
    for (int i = 0; i < 100 && desktop->application(browser)->focusedWindow != browserWindows[0]; ++i) settle(0.01);
    EXPECT_EQ(desktop->frontmostPid(), browser);
    EXPECT_EQ(desktop->application(browser)->focusedWindow, browserWindows[0]);
    EXPECT_EQ(desktop->windows().front().id, browserWindows[0]);
}

TEST_F(FocusRecoveryDesktopTest, MinimizingTheOnlyWindowFocusesTheNextWindowToo) {
    const auto draft = addEditorWindow("Draft");
    // Unlike a closed window, a minimized one stays in the desktop's list, so recovery has to
    // discount it by its state and not by its absence.
    desktop->updateWindow(draft, [](platform::VirtualWindow& w) { w.isMinimized = true; });
    manager->scheduleFocusNext(draft, std::nullopt);
    ASSERT_TRUE(waitForFront(browser));
    for (int i = 0; i < 100 && desktop->application(browser)->focusedWindow != browserWindows[0]; ++i) settle(0.01);
    EXPECT_EQ(desktop->frontmostPid(), browser);
    EXPECT_EQ(desktop->application(browser)->focusedWindow, browserWindows[0]);
}

TEST_F(FocusRecoveryDesktopTest, ClosingOneOfThreeWindowsLeavesFocusWithTheApplication) {
    const auto first = addEditorWindow("One");
    addEditorWindow("Two");
    const auto third = addEditorWindow("Three");
    (void)first;
    desktop->removeWindow(third);
    manager->scheduleFocusNext(third, std::nullopt);
    // The editor is already in front, so an early check would prove nothing. The full wait equals
    // the default limit of waitForFront, which gives an unwanted recovery time to show itself.
    settle(2.5);
    EXPECT_EQ(desktop->frontmostPid(), editor) << "the editor still shows a window: recovery leaves focus alone";
}

TEST_F(FocusRecoveryDesktopTest, UserInputAfterTheCloseKeepsRecoveryFromActing) {
    const auto draft = addEditorWindow("Draft");
    desktop->removeWindow(draft);
    manager->scheduleFocusNext(draft, std::nullopt);
    // No virtual time passes between scheduling and the key press, so the input arrives before the
    // first recovery delay has run out.
    desktop->inject(platform::InputEvent::keyboard(0, true));
    desktop->inject(platform::InputEvent::keyboard(0, false));
    settle(2.5);
    EXPECT_EQ(desktop->frontmostPid(), editor);
}

TEST_F(FocusRecoveryDesktopTest, ExcludedApplicationsAreSkippedAndLatencyIsRecordedPerApplication) {
    ActivationLatencyTracker tracker(32, 64);
    // Rounds 0 and 1 end at the browser and round 2, with the browser excluded, at mail. That
    // gives the 2 and 1 attempts checked below.
    for (int round = 0; round < 3; ++round) {
        const auto draft = addEditorWindow("Draft " + std::to_string(round));
        // After the first round another application is in front, so the editor has to be brought
        // back before its window closes.
        desktop->activateApplication(editor);
        loop().runUntilIdle();
        desktop->removeWindow(draft);
        const double started = clock().continuous();
        // The browser quit from the focus point of view: its windows are excluded by pid.
        const bool skipBrowser = round == 2;
        manager->scheduleFocusNext(draft, skipBrowser ? std::optional(browser) : std::nullopt);
        const auto expected = skipBrowser ? mail : browser;
        ASSERT_TRUE(waitForFront(expected)) << "round " << round;
        const auto app = desktop->application(expected);
        // The clock counts seconds, hence the factor 1000. The key must come out as the bundle
        // identifier, because the statistics are looked up by it below.
        tracker.record(ActivationLatencyTracker::normalizedAppKey(expected, app->bundleIdentifier, app->name, desktop->ownPid()),
                       (clock().continuous() - started) * 1000, ActivationOutcomeKind::completedPrimary);
    }
    const auto browserStats = tracker.stats("com.example.browser");
    const auto mailStats = tracker.stats("com.example.mail");
    ASSERT_TRUE(browserStats && mailStats);
    EXPECT_EQ(browserStats->totalAttempts, 2);
    EXPECT_EQ(mailStats->totalAttempts, 1);
    EXPECT_GE(browserStats->p50Ms, 49.9) << "no earlier than the first delay";
    EXPECT_LE(browserStats->p95Ms, 2200) << "no later than the largest delay plus one second";
    EXPECT_NE(tracker.diagnosticSummary(8).find("com.example.mail[n=1,"), std::string::npos);
}

TEST_F(FocusRecoveryDesktopTest, InATestProcessTheLiveStepsRefuse) {
    AutoWindowFocusManager refusing(FocusRecoveryEnvironment::liveWithRules({[] { return true; }, [] { return true; }}));
    // The fixture's manager also reacts to what it observes, so it has to go or it could move
    // focus itself and hide what the refusing one does.
    manager.reset();
    refusing.startAutoFocusRecovery();
    loop().runUntilIdle();
    const auto draft = addEditorWindow("Draft");
    desktop->removeWindow(draft);
    refusing.scheduleFocusNext(draft, std::nullopt);
    settle(2.5);
    EXPECT_EQ(desktop->frontmostPid(), editor);
    // The direct lookup refuses too: mail and browser still have windows, yet none is returned.
    EXPECT_EQ(refusing.findTopmostValidWindow(std::nullopt, std::nullopt), std::nullopt);
    refusing.stop();
    settle(0.1);
}

TEST_F(FocusRecoveryDesktopTest, TheObservationReportsWhatRecoveryNeeds) {
    const auto draft = addEditorWindow("Draft");
    std::vector<FocusRecoveryEvent> events;
    auto observation = FocusNativeObservation::create([&](FocusRecoveryEvent e) { events.push_back(e); });
    observation->start(false);
    // The observation needs time to begin watching the focused window; the minimize must come
    // after that.
    settle(0.1);
    desktop->updateWindow(draft, [](platform::VirtualWindow& w) { w.isMinimized = true; });
    settle(0.1);
    EXPECT_NE(std::find(events.begin(), events.end(), FocusRecoveryEvent::vacatedWindow(draft)), events.end())
        << "the front application's focused window miniaturized";
    desktop->activateApplication(browser);
    settle(0.1);
    const auto browserProcess = FocusRecoveryProcess::fromPid(browser);
    EXPECT_NE(std::find(events.begin(), events.end(), FocusRecoveryEvent::activated(browserProcess)), events.end());
    EXPECT_EQ(AppSwitchHistory::shared().recentPIDs().front(), browser);
    {
        auto& tracker = WindowMRUTracker::shared();
        // Rank 0 is the most recently used application, here the browser just activated.
        EXPECT_EQ(tracker.appRank(browser), 0);
        EXPECT_TRUE(tracker.windowRank(editor, draft).has_value()) << "the focused window of the observed front application";
    }
    // The test never activates mail, so this covers the end of an application in the background.
    desktop->terminateApplication(mail);
    settle(0.1);
    EXPECT_NE(std::find(events.begin(), events.end(), FocusRecoveryEvent::processTerminated({mail, 1.8e9})), events.end());
    observation->stop();
    // Cleared after stop, so anything found at the end can only come from the activation that
    // follows.
    events.clear();
    desktop->activateApplication(editor);
    settle(0.1);
    EXPECT_TRUE(events.empty()) << "nothing after stop";
}

// An application excluded from the window features gets no watch of its windows: its minimize
// tells recovery nothing, while the same minimize of an application not excluded does.
TEST_F(FocusRecoveryDesktopTest, AnApplicationExcludedFromWindowFeaturesIsNotWatched) {
    struct Case {
        const char* what;
        std::optional<AppExclusionPolicy> policy;
        bool reported;
    };
    for (const Case& c : std::vector<Case>{{"excluded from window features", AppExclusionPolicy{AppExclusionFeature::windowAndTrackpad}, false},
                                           {"excluded from mouse gestures only", AppExclusionPolicy{AppExclusionFeature::mouseGestures}, true},
                                           {"not excluded", std::nullopt, true}}) {
        AppConfig config;
        if (c.policy) {
            config.general.ignoredBundleIdentifiers = {"com.example.editor"};
            config.general.ignoredAppPolicies["com.example.editor"] = *c.policy;
        }
        // Applied before the observation is created, so the exclusion is in force when it decides
        // what to watch.
        ConfigManager::shared().applyEphemeralConfigForTooling(config);
        const auto draft = addEditorWindow(std::string("Draft ") + c.what);
        // The fixture's manager keeps running and may have moved the front away after the previous
        // case's minimize.
        desktop->activateApplication(editor);
        settle(0.05);
        std::vector<FocusRecoveryEvent> events;
        auto observation = FocusNativeObservation::create([&](FocusRecoveryEvent e) { events.push_back(e); });
        observation->start(false);
        settle(0.1);
        desktop->updateWindow(draft, [](platform::VirtualWindow& w) { w.isMinimized = true; });
        settle(0.1);
        EXPECT_EQ(std::find(events.begin(), events.end(), FocusRecoveryEvent::vacatedWindow(draft)) != events.end(), c.reported) << c.what;
        // The callback writes to events by reference, so the observation is stopped and given time
        // to finish while the vector still exists.
        observation->stop();
        settle(0.05);
    }
    // The configuration is shared by the whole process; without this reset later tests would
    // inherit the last case's settings.
    ConfigManager::shared().applyEphemeralConfigForTooling(AppConfig{});
}

TEST_F(FocusRecoveryDesktopTest, AMinimizeSeenByTheObservationAloneMovesFocusOn) {
    const auto draft = addEditorWindow("Draft");
    // Re-enter the front application so the observation watches its focused window.
    desktop->activateApplication(browser);
    desktop->activateApplication(editor);
    settle(0.2);
    // Nobody calls scheduleFocusNext here: the manager must learn of the minimize from its own
    // observation.
    desktop->updateWindow(draft, [](platform::VirtualWindow& w) { w.isMinimized = true; });
    ASSERT_TRUE(waitForFront(browser));
}

} // namespace
} // namespace morvane
