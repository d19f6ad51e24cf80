/*
 * Drives the shared PermissionManager against a virtual desktop whose grants, prompt answers and
 * request counts the tests set and read. The fixture installs that desktop and counting hooks
 * before each test and removes them afterwards, because the manager outlives the fixture. Resets
 * go through a runner that records command lines and plays back statuses, or through the default
 * runner, which changes the virtual grants. Callbacks that answer later need the test loop to be
 * run before their result is checked.
 */
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace morvane {
namespace {

using platform::AuthorizationStatus;
using platform::PermissionKind;

class PermissionManagerTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop->install();
        // Panes shown (a panel started or its steps) are counted, never started for real.
        manager().setSettingsOpening({.currentDesktop = [] { return std::string(); },
                                      .installed = [](const std::string&) { return false; },
                                      .start = {},
                                      .showGuidance = [this](DesktopSettingsPanels::Panel) { ++panesShown; }});
    }
    // The guidance hook captures this fixture, so it is dropped before the fixture goes away; a
    // pane opened later would otherwise write to a destroyed counter. The rest is undone in the
    // reverse order of SetUp.
    void TearDown() override {
        manager().setSettingsOpening({});
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    platform::VirtualPermissions& grants() { return *desktop->virtualPermissions(); }
    PermissionManager& manager() { return PermissionManager::shared(); }

    // Records every tool run and answers the given statuses in turn.
    PermissionManager::ProcessRunner recordingRunner(std::vector<std::int32_t> statuses) {
        // The position lives inside the closure, so each runner starts at its first status, and
        // the modulo starts the list over: {1, 0} answers 1, 0, 1 and {0} answers 0 each time. The
        // list must not be empty, since the modulo would divide by zero. The runner writes to the
        // fixture's run list and must not be called after the test ends.
        return [this, statuses, next = std::size_t{0}](const std::string& path, const std::vector<std::string>& args) mutable {
            std::string line = path;
            for (const auto& a : args) line += " " + a;
            runs.push_back(line);
            return statuses[next++ % statuses.size()];
        };
    }

    // GoogleTest builds a new fixture for each test, so grants, recorded runs and pane counts
    // start afresh; within one test they add up over several calls.
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create();
    std::vector<std::string> runs;
    int panesShown = 0;
    const std::string own{ApplicationIdentity::bundleIdentifier};
};

TEST_F(PermissionManagerTest, ChecksReadTheGrantsAndTestRunsFixListeningAndPosting) {
    EXPECT_FALSE(manager().isAccessibilityGranted());
    EXPECT_TRUE(manager().isInputMonitoringGranted());
    EXPECT_TRUE(manager().isPostEventGranted());
    EXPECT_TRUE(manager().requestInputMonitoring());
    // The request above was answered true without reaching the platform, so its counter stays at
    // zero.
    EXPECT_EQ(grants().requestCount(PermissionKind::listenEvent), 0);
    EXPECT_FALSE(manager().isScreenRecordingGranted());
    EXPECT_FALSE(manager().isMicrophoneGranted());

    grants().grant(PermissionKind::accessibility);
    grants().grant(PermissionKind::screenCapture);
    // Restricted is a definite status, yet it must read as not granted, just like a missing one.
    grants().set(PermissionKind::speechRecognition, AuthorizationStatus::restricted);
    EXPECT_TRUE(manager().isAccessibilityGranted());
    EXPECT_TRUE(manager().isScreenRecordingGranted());
    EXPECT_FALSE(manager().isSpeechRecognitionGranted());
}

TEST_F(PermissionManagerTest, MicrophoneRequestAnswersLaterOnTheMainLoop) {
    grants().setPromptAnswer(PermissionKind::microphone, AuthorizationStatus::authorized);
    // Left empty until the callback runs, so a callback that never comes fails the check below
    // just as a refusal would.
    std::optional<bool> answer;
    manager().requestMicrophone([&](bool granted) { answer = granted; });
    loop().runUntilIdle();
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(manager().isMicrophoneGranted());
}

// Every pane the program opens is a panel of the desktop started as a program, or the steps shown
// in a window: nothing goes to the link opener, which has no handler for another system's settings
// addresses.
TEST_F(PermissionManagerTest, SettingsPanesStartTheDesktopsPanelsOrShowTheSteps) {
    using DesktopSettingsPanels::Panel;
    std::vector<std::string> started;
    std::vector<Panel> guided;
    // The hooks read this set by reference, so changing it later changes what counts as installed
    // without setting the hooks again.
    std::set<std::string> present{"gnome-control-center"};
    // These replace the fixture's counting hooks and refer to locals of this test, so they are
    // usable only until the body returns; TearDown then drops them. The desktop name is a
    // colon-separated list, so GNOME has to be recognised in second place.
    manager().setSettingsOpening({.currentDesktop = [] { return std::string("ubuntu:GNOME"); },
                                  .installed = [&](const std::string& name) { return present.contains(name); },
                                  .start =
                                      [&](const DesktopSettingsPanels::Command& command) {
                                          std::string line = command.executable;
                                          for (const auto& a : command.arguments) line += " " + a;
                                          started.push_back(line);
                                          return true;
                                      },
                                  .showGuidance = [&](Panel panel) { guided.push_back(panel); }});
    manager().openAccessibilitySettings();
    manager().recheckInputMonitoringAndOpenSettings();
    manager().recheckScreenRecordingAndOpenSettings();
    manager().openMicrophoneSettings();
    manager().openSpeechRecognitionSettings();
    manager().recheckAccessibilityAndInputMonitoringAndOpenSettings();
    // Six calls give five starts and one set of steps. Input monitoring and screen recording share
    // the privacy panel, speech recognition has no panel and falls to the steps, and the combined
    // call starts only the accessibility panel.
    EXPECT_EQ(started, (std::vector<std::string>{"gnome-control-center universal-access", "gnome-control-center privacy",
                                                 "gnome-control-center privacy", "gnome-control-center sound",
                                                 "gnome-control-center universal-access"}));
    EXPECT_EQ(guided, (std::vector<Panel>{Panel::speechRecognition}));
    EXPECT_TRUE(desktop->openedURLs().empty());
    // The two rechecks differ: listening already counts as granted and is not requested, while
    // screen recording is requested once before its panel opens.
    EXPECT_EQ(grants().requestCount(PermissionKind::listenEvent), 0);
    EXPECT_EQ(grants().requestCount(PermissionKind::screenCapture), 1);

    // A desktop without a panel, or one whose panel is not installed: the steps are shown.
    present.clear();
    manager().openAccessibilitySettings();
    manager().openMicrophoneSettings();
    EXPECT_EQ(guided, (std::vector<Panel>{Panel::speechRecognition, Panel::accessibility, Panel::microphone}));
    // A panel that is there but will not start is told the same way.
    present = {"gnome-control-center"};
    manager().setSettingsOpening({.currentDesktop = [] { return std::string("GNOME"); },
                                  .installed = [&](const std::string& name) { return present.contains(name); },
                                  .start = [](const DesktopSettingsPanels::Command&) { return false; },
                                  .showGuidance = [&](Panel panel) { guided.push_back(panel); }});
    manager().openAccessibilitySettings();
    // The previous entry was the microphone, so accessibility in last place proves that the failed
    // start added a new one.
    EXPECT_EQ(guided.back(), Panel::accessibility);
    EXPECT_TRUE(desktop->openedURLs().empty());
}

TEST_F(PermissionManagerTest, StaleGrantNeedsEveryCondition) {
    // enabled, ax, input, post, live, recovering, suspended, debounced, reconnected
    EXPECT_TRUE(PermissionManager::isPermissionStale(true, true, true, true, false, false, false, true, true));
    // Posting is the one input that may be missing: with it false the grant still counts as stale.
    EXPECT_TRUE(PermissionManager::isPermissionStale(true, true, true, false, false, false, false, true, true));
    // Each call from here on changes one argument of the first, stale case: live, recovering,
    // reconnected, then enabled. Any one of these changes is enough to make the answer false.
    EXPECT_FALSE(PermissionManager::isPermissionStale(true, true, true, true, true, false, false, true, true));
    EXPECT_FALSE(PermissionManager::isPermissionStale(true, true, true, true, false, true, false, true, true));
    EXPECT_FALSE(PermissionManager::isPermissionStale(true, true, true, true, false, false, false, true, false));
    EXPECT_FALSE(PermissionManager::isPermissionStale(false, true, true, true, false, false, false, true, true));
}

TEST_F(PermissionManagerTest, ResetOfBlanksResetsTheOwnIdentifierAndReauthorizes) {
    EXPECT_TRUE(manager().resetTCCPermissionsAndReauthorize(" \n\t", recordingRunner({0})));
    const std::string tool(PermissionManager::privacyResetToolPath);
    // Order matters here: accessibility is reset first, then listening, each by its own run of the
    // tool.
    EXPECT_EQ(runs, (std::vector<std::string>{tool + " reset Accessibility " + own, tool + " reset ListenEvent " + own}));
    // Re-authorising in a test run asks for accessibility and opens its pane, without a listen request.
    EXPECT_EQ(grants().requestCount(PermissionKind::accessibility), 1);
    EXPECT_EQ(grants().requestCount(PermissionKind::listenEvent), 0);
    // No opener was passed, so the manager opened its own pane, which the fixture's hook counted.
    EXPECT_EQ(panesShown, 1);

    int opened = 0;
    EXPECT_TRUE(manager().resetTCCPermissionsAndReauthorize(own, recordingRunner({0}), [&] { ++opened; }));
    EXPECT_EQ(opened, 1);
    // A passed opener takes the place of the manager's pane, so this count does not move.
    EXPECT_EQ(panesShown, 1);
}

TEST_F(PermissionManagerTest, AFailedFirstResetStillRunsTheSecondAndOpensNothing) {
    int opened = 0;
    // The first run answers 1 and the second 0: the failure does not stop the second run, and the
    // later success does not hide it.
    EXPECT_FALSE(manager().resetTCCPermissionsAndReauthorize(own, recordingRunner({1, 0}), [&] { ++opened; }));
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(manager().resetTCCPermissionsAndReauthorize(own, recordingRunner({-1})));
    // Without an opener a pane would have been counted here, so zero shows that a failed reset
    // opens nothing on this path either.
    EXPECT_EQ(panesShown, 0);
}

TEST_F(PermissionManagerTest, AnotherProgramsIdentifierIsRefused) {
    int opened = 0;
    // The runner would report success, so the false result comes from the identifier check, made
    // before any tool is run.
    EXPECT_FALSE(manager().resetTCCPermissionsAndReauthorize("com.example.other", recordingRunner({0}), [&] { ++opened; }));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(opened, 0);
    // Surrounding blanks are trimmed, but the rest must match exactly: a longer identifier that
    // merely begins with the own one yields an empty target.
    EXPECT_EQ(PermissionManager::resetTarget("  " + own + "\n"), own);
    EXPECT_EQ(PermissionManager::resetTarget(own + ".helper"), "");
}

TEST_F(PermissionManagerTest, TestRunWithoutARunnerOnlyOpensTheSettings) {
    grants().grant(PermissionKind::accessibility);
    int opened = 0;
    // With an empty runner nothing is reset and the answer is false, yet the opener is still
    // called, unlike after a failed reset.
    EXPECT_FALSE(manager().resetTCCPermissionsAndReauthorize(own, {}, [&] { ++opened; }));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(manager().isAccessibilityGranted());
}

TEST_F(PermissionManagerTest, TheDefaultRunnerResetsThePlatformGrants) {
    grants().grant(PermissionKind::accessibility);
    grants().grant(PermissionKind::listenEvent);
    grants().grant(PermissionKind::screenCapture);
    EXPECT_TRUE(manager().resetTCCPermissionsAndReauthorize(own, PermissionManager::defaultProcessRunner));
    EXPECT_EQ(grants().status(PermissionKind::listenEvent), AuthorizationStatus::notDetermined);
    // Screen capture is not among the two reset services, so its grant survives.
    EXPECT_EQ(grants().status(PermissionKind::screenCapture), AuthorizationStatus::authorized);
    // Reset to undetermined, then asked again.
    EXPECT_EQ(grants().status(PermissionKind::accessibility), AuthorizationStatus::notDetermined);
    EXPECT_EQ(grants().requestCount(PermissionKind::accessibility), 1);
    // A backend without privacy records answers the reset as failed.
    platform::install({});
    // Only a non-zero status is required here, while a path other than the reset tool's must give
    // exactly -1.
    EXPECT_NE(PermissionManager::defaultProcessRunner(std::string(PermissionManager::privacyResetToolPath),
                                                      {"reset", "Accessibility", own}),
              0);
    EXPECT_EQ(PermissionManager::defaultProcessRunner("/nonexistent/tool", {}), -1);
}

TEST_F(PermissionManagerTest, AsyncResetStopsTheTapAndAnswersOnTheMainLoop) {
    int stops = 0, opened = 0;
    std::optional<bool> outcome;
    manager().resetTCCPermissionsAndReauthorizeAsync(
        "", [&] { ++stops; }, recordingRunner({0}), [&] { ++opened; }, [&](bool ok) { outcome = ok; });
    // Checked before the loop runs: the stop callback has already been called when the
    // asynchronous call returns.
    EXPECT_EQ(stops, 1);
    ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(runs.size(), 2u);

    // Emptied so that the next wait ends on the second answer; the old value would satisfy it at
    // once.
    outcome.reset();
    manager().resetTCCPermissionsAndReauthorizeAsync(
        own, [&] { ++stops; }, recordingRunner({0, 3}), [&] { ++opened; }, [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, false);
    // The second run answered 3, so the whole reset failed and the opener was not called again.
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace morvane
