/*
 * These tests check what the app state tells the person through toasts, alerts and windows when
 * notifications, emergency chords, permission repairs and reopen requests arrive. Notifications go
 * through the default notification center to the state's observers, and the event loop is then run
 * until idle before the fixture's window log is read. Emergency chords are handed to the state
 * directly, with the test clock moved between presses because close repeats are dropped. Some
 * tests write to the standard user defaults, which outlive a single test, and therefore remove
 * their keys at the end.
 */
#include "AppStateFixture.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "MorvaneApp/AppState/AIAnswer/AIAnswerConversation.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/SystemCommands/DisplayBrightnessController.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class ToastTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        makeState(stateOptions());
    }
    // Only the details of one operation are returned, in the order shown, so a test for showError
    // is not disturbed by completed toasts.
    std::vector<std::string> toasts(const std::string& operation) const {
        std::vector<std::string> out;
        for (const auto& call : windows.log->calls("toast", operation)) out.push_back(call.detail);
        return out;
    }
    // Posting alone may leave work queued on the loop. Running it until idle lets the observers
    // finish, so an empty toast list afterwards means nothing was shown, not that it was still to
    // come.
    void post(std::string name, platform::NotificationUserInfo info) {
        platform::NotificationCenter::defaultCenter().post(std::move(name), {}, std::move(info));
        loop().runUntilIdle();
    }
};

TEST_F(ToastTest, BrightnessShowsOnlyWhileListeningAndWithAWellFormedLevel) {
    post("FenroDisplayBrightnessChanged", {{"display", std::string("Studio")}, {"brightness", 40}});
    EXPECT_EQ(toasts("showCompleted"), std::vector<std::string>{L10n::tr("brightness.result", "Studio", 40)});
    // The level is read as an integer percentage. A fraction such as 0.4 is a double, so it is
    // malformed here and shows nothing.
    post("FenroDisplayBrightnessChanged", {{"display", std::string("Studio")}, {"brightness", 0.4}});
    state->toggleEnabled();
    post("FenroDisplayBrightnessChanged", {{"display", std::string("Studio")}, {"brightness", 50}});
    // The count stays at 1: the fraction was refused, and the well-formed 50 arrived after
    // listening had been turned off.
    EXPECT_EQ(toasts("showCompleted").size(), 1u);
}

// Each poster of the two notifications as the running program has it, its payload to the
// state's observers: what one side posts is what the other reads.
TEST_F(ToastTest, EveryPostersPayloadReachesItsToast) {
    // The dispatcher posts to the default center, the same one the state's observers listen on;
    // with a center of its own its failure would never reach a toast.
    ActionDispatcher dispatcher(ActionExecutionEnvironment{}, platform::NotificationCenter::defaultCenter());
    const BrightnessDisplay studio{1, "display-1", "Studio"};
    struct Row {
        const char* poster;
        std::function<void()> post;
        const char* operation;
        std::string shown;
    };
    // Each row calls the real poster instead of building a payload by hand, so a renamed key or a
    // changed value type on either side fails here. The first row also covers the conversion: the
    // controller reports the fraction 0.4 and the toast says 40.
    const Row rows[] = {
        {"the brightness controller's level (corner scrolling, the brightness actions)",
         [&] { DisplayBrightnessController::Environment::live().feedback(studio, 0.4); }, "showCompleted",
         L10n::tr("brightness.result", "Studio", 40)},
        {"the brightness controller's unconfirmed change",
         [&] { DisplayBrightnessController::Environment::live().feedback(studio, DisplayBrightnessError::unconfirmed); }, "showError",
         L10n::tr("hud.action_execution_unconfirmed", L10n::tr("brightness.action", "Studio")) + L10n::tr("hud.action_result_separator") +
             L10n::tr("brightness.error.unconfirmed")},
        {"the action dispatcher's failure",
         [&] { dispatcher.reportFailure(ActionExecutionResult::failed("no window"), ActionModel::window(WindowActionType::maximize)); },
         "showError", L10n::tr("hud.action_execution_failed", ActionModel::window(WindowActionType::maximize).displayName()) +
                          L10n::tr("hud.action_result_separator") + "no window"},
        {"the AI answer's failure", [] { AIAnswerEnvironment::live().postActionFailure("Replace", "no text field"); }, "showError",
         L10n::tr("hud.action_execution_failed", "Replace") + L10n::tr("hud.action_result_separator") + "no text field"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.poster);
        // Clearing the log for each row means the comparison also proves that one post gives
        // exactly one toast of that operation.
        windows.log->clear();
        row.post();
        loop().runUntilIdle();
        EXPECT_EQ(toasts(row.operation), std::vector<std::string>{row.shown});
    }
}

TEST_F(ToastTest, ActionResults) {
    bool ownWindowActive = true;
    // The lambda reads the local variable by reference, so each case can switch it without
    // installing a new function.
    state->isApplicationActive = [&] { return ownWindowActive; };
    const auto timeout = L10n::tr("action.window.check_timeout");
    // The separator is the interface language's: "：" in the Chinese and Japanese tables, ": " in English.
    EXPECT_NE(L10n::tr("hud.action_result_separator"), "hud.action_result_separator");
    struct Case {
        std::string error;
        bool indeterminate;
        bool ownActive;
        std::optional<std::string> shown;
    };
    // An empty error gives the bare sentence without a separator. The timeout text is silent only
    // when the result is indeterminate and the program's own window is active; changing either
    // flag brings a toast back, as "unconfirmed" for another active window and as "failed" for a
    // definite result.
    const Case cases[] = {
        {"", false, false, L10n::tr("hud.action_execution_failed", "Maximize")},
        {"no window", false, false, L10n::tr("hud.action_execution_failed", "Maximize") + L10n::tr("hud.action_result_separator") + "no window"},
        {timeout, true, true, std::nullopt},
        {timeout, true, false, L10n::tr("hud.action_execution_unconfirmed", "Maximize") + L10n::tr("hud.action_result_separator") + timeout},
        {timeout, false, true, L10n::tr("hud.action_execution_failed", "Maximize") + L10n::tr("hud.action_result_separator") + timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error + (c.indeterminate ? " unconfirmed" : " failed"));
        windows.log->clear();
        ownWindowActive = c.ownActive;
        post(std::string(ActionDispatcher::failureNotification),
             {{"action", std::string("Maximize")}, {"error", c.error}, {"indeterminate", c.indeterminate}});
        const auto shown = toasts("showError");
        // A case without text expects no error toast at all, which is different from a toast with
        // empty text.
        if (c.shown) EXPECT_EQ(shown, std::vector<std::string>{*c.shown});
        else EXPECT_TRUE(shown.empty());
    }
}

TEST_F(ToastTest, EmergencyChordTogglesOnceWithinAQuarterSecond) {
    state->handleEmergencyShortcut(EmergencyShortcutAction::togglePauseListening);
    // No time passes between the two presses, so the second is dropped. Had both counted,
    // listening would be on again and the check below would fail.
    state->handleEmergencyShortcut(EmergencyShortcutAction::togglePauseListening);
    EXPECT_FALSE(state->isEnabled);
    EXPECT_EQ(toasts("showCompleted"), std::vector<std::string>{L10n::tr("hud.emergency.paused")});
    // Told as it is: no "Executed:" before the new state.
    EXPECT_TRUE(toasts("setTitle").empty());
    // 0.3 seconds is just past the quarter-second window, so the next press counts as a new one.
    clock().advance(0.3);
    state->handleEmergencyShortcut(EmergencyShortcutAction::togglePauseListening);
    EXPECT_TRUE(state->isEnabled);
    EXPECT_EQ(toasts("showCompleted").back(), L10n::tr("hud.emergency.resumed"));
    clock().advance(0.3);
    state->handleEmergencyShortcut(EmergencyShortcutAction::openSettings);
    EXPECT_EQ(windows.log->calls("settings", "open").size(), 1u);
    // The key sits in the standard defaults shared by the whole test process, so it is removed to
    // keep later tests from starting with a leftover listening state.
    platform::UserDefaults::standard().remove(ListeningSupervisor::listeningEnabledKey);
}

TEST_F(ToastTest, AChordAnotherProgramHoldsIsSaidOnceAndThePauseToastNamesTheTrayMeanwhile) {
    using Action = EmergencyShortcutAction;
    const auto chordHeld = [](const std::string& chords) { return L10n::tr("hud.emergency.chord_held", chords); };
    // The argument is the full set of chords held elsewhere at the moment, not a change to it. The
    // state compares it with what it has already told.
    state->emergencyChordsHeldElsewhere({Action::togglePauseListening});
    EXPECT_EQ(toasts("showError"), std::vector<std::string>{chordHeld("Ctrl+Alt+Super+P")});
    // Asked again and still refused: nothing more is said. The settings chord taken as well is news.
    state->emergencyChordsHeldElsewhere({Action::togglePauseListening});
    // The pause chord was already told, so the new toast names the settings chord alone.
    state->emergencyChordsHeldElsewhere({Action::togglePauseListening, Action::openSettings});
    EXPECT_EQ(toasts("showError"), (std::vector<std::string>{chordHeld("Ctrl+Alt+Super+P"), chordHeld("Ctrl+Alt+Super+Comma")}));

    // Paused meanwhile (from Fenro's own window, say), the toast points at the tray, not at a
    // chord that reaches another program.
    state->handleEmergencyShortcut(Action::togglePauseListening);
    EXPECT_EQ(toasts("showCompleted").back(), L10n::tr("hud.emergency.paused_tray"));
    // The clock has to pass the repeat window before every further press in this test, or the
    // toggle would be dropped and the following toasts would belong to the wrong state.
    clock().advance(0.3);
    state->handleEmergencyShortcut(Action::togglePauseListening);

    // Once the chords are Fenro's again the toast names the chord; held again, it is said again.
    state->emergencyChordsHeldElsewhere({});
    clock().advance(0.3);
    state->handleEmergencyShortcut(Action::togglePauseListening);
    EXPECT_EQ(toasts("showCompleted").back(), L10n::tr("hud.emergency.paused"));
    state->emergencyChordsHeldElsewhere({Action::openSettings});
    // The three are the pause chord, the settings chord, and the settings chord again after the
    // release.
    EXPECT_EQ(toasts("showError").size(), 3u);
    clock().advance(0.3);
    // Listening is paused at this point, so this press resumes it and the next one pauses it
    // again. Only then is the last completed toast a pause toast.
    state->handleEmergencyShortcut(Action::togglePauseListening);
    clock().advance(0.3);
    state->handleEmergencyShortcut(Action::togglePauseListening);
    EXPECT_EQ(toasts("showCompleted").back(), L10n::tr("hud.emergency.paused")) << "the settings chord alone leaves the pause chord's words";
    platform::UserDefaults::standard().remove(ListeningSupervisor::listeningEnabledKey);
}

TEST_F(ToastTest, AModifierKeyAnotherProgramTakesIsSaidOnceWithTheOrderInWhichTheChordWorks) {
    using Action = EmergencyShortcutAction;
    using platform::EventFlag::alternate;
    using platform::EventFlag::control;
    const auto taken = [](const std::string& key, const std::string& chords) { return L10n::tr("hud.emergency.modifier_taken", key, chords); };
    // Super (stored as Control) is taken in both chords: one toast names the key and both chords.
    const std::vector<AppState::TakenChordModifier> super{{Action::togglePauseListening, control}, {Action::openSettings, control}};
    state->emergencyChordModifiersTaken(super);
    const auto first = taken("Super", "Ctrl+Alt+Super+P / Ctrl+Alt+Super+Comma");
    EXPECT_EQ(toasts("showError"), std::vector{first});
    // This looks for English words, so it holds only while the English table is in use. It makes
    // sure the advice on key order is really in the text, which comparing two results of the same
    // lookup could not show.
    EXPECT_NE(first.find("Press Super first"), std::string::npos) << first;
    // Found again at the next change: nothing more. Alt taken as well is news, said alone.
    state->emergencyChordModifiersTaken(super);
    auto both = super;
    // The list now has three entries, of which only Alt in the pause chord is new. The second
    // toast therefore names Alt and that one chord, and does not repeat Super.
    both.emplace_back(Action::togglePauseListening, alternate);
    state->emergencyChordModifiersTaken(both);
    EXPECT_EQ(toasts("showError"), (std::vector{first, taken("Alt", "Ctrl+Alt+Super+P")}));
    // Free again, then taken again: said again.
    state->emergencyChordModifiersTaken({});
    state->emergencyChordModifiersTaken(super);
    EXPECT_EQ(toasts("showError").size(), 3u);
}

TEST_F(AppStateTest, FirstLaunchSwitchesOffWhatFightsRunningToolsOnce) {
    auto& defaults = platform::UserDefaults::standard();
    // Both marks are removed first, so that the state looks like a first launch whatever earlier
    // tests left in the standard defaults.
    defaults.remove(AppState::firstLaunchConflictCheckKey);
    defaults.remove(AppState::completedQuickStartGuideKey);
    configuration.stored.windowSwitcher.enabled = true;
    configuration.stored.general.invertMouseScrollDirection = true;
    configuration.stored.general.enableWindowShortcuts = true;
    // The counter shows whether the detector was asked at all, which the resulting settings alone
    // could not tell.
    int detections = 0;
    auto options = stateOptions();
    options.externalSwitcherRunning = [&] {
        ++detections;
        return true;
    };
    // The other two detectors find nothing, so the scroll and window shortcut settings must stay
    // on: each conflict switches off its own setting only.
    options.scrollConflictRunning = [] { return false; };
    options.windowManagerConflictRunning = [] { return false; };
    makeState(std::move(options));
    state->runFirstLaunchConflictCheck(defaults);
    EXPECT_FALSE(configuration.stored.windowSwitcher.enabled);
    EXPECT_TRUE(configuration.stored.general.invertMouseScrollDirection);
    EXPECT_TRUE(configuration.stored.general.enableWindowShortcuts);
    // The change has to reach the running state's configuration as well as the stored one, or the
    // switcher would stay on until the next load.
    EXPECT_FALSE(state->config.windowSwitcher.enabled);
    EXPECT_EQ(defaults.boolValue(AppState::firstLaunchConflictCheckKey), true);
    // This plays a person who turns the switcher on again. The second run finds the mark set,
    // returns before any detection, and leaves that choice alone.
    configuration.stored.windowSwitcher.enabled = true;
    state->runFirstLaunchConflictCheck(defaults);
    EXPECT_EQ(detections, 1);
    EXPECT_TRUE(configuration.stored.windowSwitcher.enabled);
    defaults.remove(AppState::firstLaunchConflictCheckKey);
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

TEST_F(ToastTest, PermissionRepairAsksRunsOnceAndReportsFailure) {
    std::optional<bool> outcome;
    // Cancelled: nothing changes.
    state->performOneClickPermissionRepair({}, {}, [&](bool ok) { outcome = ok; });
    ASSERT_EQ(windows.alerts->openAlerts().size(), 1u);
    windows.alerts->answer(AlertPresenter::firstButton + 1);
    EXPECT_EQ(outcome, false);
    EXPECT_FALSE(state->didResetTCCPermissions);

    // Confirmed; the reset is in flight, a second request is refused.
    std::function<void(bool)> finishReset;
    outcome.reset();
    state->performOneClickPermissionRepair([] { return true; }, [&](std::function<void(bool)> done) { finishReset = done; },
                                           [&](bool ok) { outcome = ok; });
    // Gestures are stopped before the reset has finished, while the completion callback is still
    // waiting.
    EXPECT_TRUE(fake->called("stopGestures"));
    std::optional<bool> second;
    // This reset would succeed at once if it were run, so a false result can only come from the
    // refusal while the first repair is under way.
    state->performOneClickPermissionRepair([] { return true; }, [](std::function<void(bool)> done) { done(true); },
                                           [&](bool ok) { second = ok; });
    EXPECT_EQ(second, false);
    // (Still not granted after the reset: the marks stay until the user grants again.)
    fake->accessibility = false;
    // Only the completion sets the marks, reports success and ends the repair, after which a new
    // request is accepted again.
    finishReset(true);
    EXPECT_EQ(outcome, true);
    EXPECT_TRUE(state->didResetTCCPermissions);
    EXPECT_TRUE(state->hasOpenedAccessibilitySettings);
    EXPECT_FALSE(state->isRepairingPermissions());

    // A failed reset changes no mark, calls the hook once and says so.
    state->didResetTCCPermissions = false;
    state->hasOpenedAccessibilitySettings = false;
    int hookCalls = 0;
    state->onPermissionRepairError = [&] { ++hookCalls; };
    state->performOneClickPermissionRepair([] { return true; }, [](std::function<void(bool)> done) { done(false); },
                                           [&](bool ok) { outcome = ok; });
    EXPECT_EQ(outcome, false);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(state->didResetTCCPermissions);
    // The failure is told by an alert even though the hook is installed; here the hook is an
    // addition and does not replace it.
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("about.perm.reset_failed.title"));
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

// A second start of the program hands its request over: the walkthrough while it is unfinished,
// then the settings; where the desktop has no tray and its card's window was closed or minimised,
// the card instead, as a click on a tray icon would bring it.
TEST_F(AppStateTest, AReopenBringsTheCardBackWhereThereIsNoTray) {
    // The false asks the fixture for a desktop without a tray, the condition under which the card
    // can take the place of the settings.
    makeState(stateOptions(false));
    morvane::testing::TemporaryDirectory folder;
    // These defaults live in a temporary folder, so the guide's mark never touches the standard
    // ones. The folder is declared first and so is destroyed after the defaults that use it.
    platform::UserDefaults defaults("fenro", folder.path());
    // An unfinished guide would take the reopen for itself, so it has to be marked complete before
    // either the card or the settings can be reached.
    ASSERT_TRUE(defaults.setBool(AppState::completedQuickStartGuideKey, true));
    int cards = 0;
    bool outOfView = true;
    state->showStatusCard = [&] { ++cards; };
    state->statusCardOutOfView = [&] { return outOfView; };
    state->handleApplicationReopen(defaults);
    EXPECT_EQ(cards, 1);
    EXPECT_TRUE(windows.log->calls("settings", "open").empty()) << "no tray: the card, not the settings";
    // With the card in view there is nothing to bring back. The card count stays at 1 and the same
    // call now opens the settings.
    outOfView = false;
    state->handleApplicationReopen(defaults);
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(windows.log->calls("settings", "open").size(), 1u)
        << "a tray's icon or the card in view: a reopen opens the settings";
}

} // namespace
} // namespace morvane::app::testing
