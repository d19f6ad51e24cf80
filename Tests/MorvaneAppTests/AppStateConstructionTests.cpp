/*
 * Checks what building, running and releasing an AppState does to its surroundings: the order in
 * which the engine is wired, the permission poll, the stored listening switch, and how a changed
 * configuration is applied. Construction steps and engine hooks write to one shared list, so their
 * relative order can be compared exactly. The state reads its inputs while it is being built, so
 * each test sets up the fake system and store before calling makeState. Later changes reach it
 * either by a direct apply or by a notification handled on the main loop.
 */
#include "AppStateFixture.hpp"

#include "Platform/Virtual/VirtualDesktop.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

TEST_F(AppStateTest, WiresTheEngineInOrderWithServices) {
    makeState(stateOptions());
    // The plain names come from the state's own trace and the "engine." names from the recording
    // hooks, so a pair shows that a step really called its hook. The whole list is compared: a
    // step added, dropped or moved makes the test fail.
    const std::vector<std::string> expected{
        "warmUpKeyboardLayout",          "engine.warmUpKeyboardLayout",
        "setEventTapDelegate",           "engine.setEventTapDelegate",
        "setPracticeRectProviders",      "engine.setPracticeRectProviders",
        "refreshProcessTableNow",        "engine.refreshProcessTableNow",
        "refreshGeometryAndFrontmostNow", "engine.refreshGeometryAndFrontmostNow",
        "setTapPracticeAndBypass",       "engine.setTapPracticeAndBypass",
        "setMultitouchDelegate",         "engine.setMultitouchDelegate",
        "setDispatcherHooks",            "engine.setDispatcherHooks",
        "startWindowRecency",            "engine.startWindowRecency",
        "bindClickTeach",                "engine.bindClickTeach",
        "setEmergencyShortcutHook",      "engine.setEmergencyShortcutHook",
        "installEmergencyKeyMonitors",   "bindVoiceStateCallback",
        // The grab is asked for here; the learning stores and the rest wait for it.
        "applyListeningState",
        "setKeyboardLearningEnabled",    "engine.keyboardLearning(off)",
        "establishInitialStatus",        "observeSystemChanges",
        "observeActionDiagnostics",      "handleFrontmostApplicationChange",
        "runFirstLaunchConflictCheck",
    };
    EXPECT_EQ(*wiring, expected);
    // Everything granted and the tap up: no poll; listening started once; status healthy, not posted.
    EXPECT_FALSE(state->isPermissionPolling());
    EXPECT_EQ(fake->count("startGestures"), 1);
    EXPECT_EQ(state->presentedListeningStatus(), ListeningUIStatus::healthy);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(state->hasConfigurationObserver());

    // Going away clears the engine's references to it.
    wiring->clear();
    state.reset();
    // The recorder writes "clear" when it is handed a null state. Without these two calls the
    // engine would keep delegates that point to a destroyed object.
    EXPECT_EQ(*wiring, (std::vector<std::string>{"engine.clearEventTapDelegate", "engine.clearMultitouchDelegate"}));
}

TEST_F(AppStateTest, MissingGrantStartsThePermissionPoll) {
    // Withdrawn before the state is built, because the grant is read during construction and
    // decides there whether polling starts.
    fake->accessibility = false;
    makeState(stateOptions());
    EXPECT_TRUE(state->isPermissionPolling());
    EXPECT_NE(std::find(wiring->begin(), wiring->end(), "startPermissionPolling"), wiring->end());
    EXPECT_EQ(state->presentedListeningStatus(), ListeningUIStatus::missingAccessibility);
}

TEST_F(AppStateTest, PassiveStateWiresNothingAndStartsNoTimer) {
    auto options = stateOptions(false);
    // Leaving services off is not enough for a bare state: the fixture supplies a listening
    // environment either way, so it is taken out here.
    options.listening.reset();
    makeState(std::move(options));
    EXPECT_TRUE(wiring->empty());
    EXPECT_FALSE(state->isEnabled);
    EXPECT_FALSE(state->isAccessibilityGranted);
    // With no listening environment to ask, the two permissions start from different values:
    // accessibility counts as not granted, posting events as granted.
    EXPECT_TRUE(state->isPostEventGranted);
    EXPECT_FALSE(state->isPermissionPolling());
    EXPECT_FALSE(state->hasConfigurationObserver());
    // No deadline on the loop means that nothing would wake it later on behalf of a passive state.
    EXPECT_FALSE(loop().nextTimerDeadline().has_value());
}

TEST_F(AppStateTest, ListeningSwitchAndStartupReadError) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        bool readError;
        bool expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, false, true},
        {"stored false survives", false, false, false},
        {"a string is ignored", "no", false, true},
        {"read error pauses this run", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = platform::UserDefaults::standard();
        // The defaults are shared by all rows, so each row sets or removes the key itself and
        // inherits nothing from the row before it.
        if (!c.stored) defaults.remove(ListeningSupervisor::listeningEnabledKey);
        else if (c.stored->is_boolean()) defaults.setBool(ListeningSupervisor::listeningEnabledKey, c.stored->get<bool>());
        else defaults.setString(ListeningSupervisor::listeningEnabledKey, c.stored->get<std::string>());
        configuration.startupReadError = c.readError;
        makeState(stateOptions());
        EXPECT_EQ(state->isEnabled, c.expected);
        // Not written back.
        EXPECT_EQ(defaults.value(ListeningSupervisor::listeningEnabledKey), c.stored);
        // Released before the next row builds its own, so that two states never hang on the same
        // engine and store at once.
        state.reset();
    }
    platform::UserDefaults::standard().remove(ListeningSupervisor::listeningEnabledKey);
}

TEST_F(AppStateTest, StoredKeyFillsAnEmptyKeyOnlyWithoutACredentialReference) {
    configuration.storedKey = "sk-stored";
    makeState(stateOptions());
    EXPECT_EQ(state->config.ai.apiKey, "sk-stored");
    state.reset();
    // A reference says that the key is kept elsewhere, so the configuration's key stays empty even
    // though the secret store still holds "sk-stored".
    configuration.stored.ai.credentialReference = "ref-1";
    makeState(stateOptions());
    EXPECT_EQ(state->config.ai.apiKey, "");
}

TEST_F(AppStateTest, ToggleTwicePersistsAndChangesThePresentationOnce) {
    makeState(stateOptions());
    const auto presentation = state->aiPresentationID;
    state->toggleEnabled();
    EXPECT_FALSE(state->isEnabled);
    EXPECT_TRUE(fake->called("stopGestures"));
    EXPECT_EQ(state->presentedListeningStatus(), ListeningUIStatus::paused);
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(ListeningSupervisor::listeningEnabledKey), false);
    // Pausing replaces the presentation identifier and resuming keeps the replacement, so a pause
    // followed by a resume changes it once and not twice.
    const auto afterPause = state->aiPresentationID;
    EXPECT_NE(afterPause, presentation);
    state->toggleEnabled();
    EXPECT_TRUE(state->isEnabled);
    EXPECT_EQ(state->presentedListeningStatus(), ListeningUIStatus::healthy);
    EXPECT_EQ(state->aiPresentationID, afterPause);
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(ListeningSupervisor::listeningEnabledKey), true);
    platform::UserDefaults::standard().remove(ListeningSupervisor::listeningEnabledKey);
}

TEST_F(AppStateTest, ApplyingStoredConfiguration) {
    makeState(stateOptions());
    // Unchanged: nothing at all.
    wiring->clear();
    state->applyStoredConfiguration();
    EXPECT_TRUE(wiring->empty());
    EXPECT_TRUE(configuration.applied.empty());

    // A rule change keeps the AI presentation; an AI change replaces it.
    const auto presentation = state->aiPresentationID;
    configuration.stored.general.showGestureTrail = !configuration.stored.general.showGestureTrail;
    state->applyStoredConfiguration();
    EXPECT_EQ(state->aiPresentationID, presentation);
    EXPECT_EQ(configuration.applied.size(), 1u);
    EXPECT_EQ(state->config, configuration.stored);
    // The window log is not cleared in this test, so the count runs from construction and is not
    // the work of this one apply alone.
    EXPECT_EQ(windows.log->calls("trail", "setStrokeVisible").size(), 2u);
    configuration.stored.ai.modelName = "another-model";
    state->applyStoredConfiguration();
    EXPECT_NE(state->aiPresentationID, presentation);

    // Click-coach hints switched off bump the revision once.
    configuration.stored.general.enablePassiveClickCoach = true;
    configuration.stored.general.showClickCoachHints = true;
    state->applyStoredConfiguration();
    const auto revision = state->clickCoachHintRevision;
    configuration.stored.general.showClickCoachHints = false;
    state->applyStoredConfiguration();
    EXPECT_EQ(state->clickCoachHintRevision, revision + 1);

}

// What applying a changed configuration does to what is on screen: a coach hint goes with the
// hints at once, the voice toast goes with the voice display, and the front application's menus
// are read again while something learns from them.
TEST_F(AppStateTest, ApplyingSettingsPutsAwayWhatTheyTurnedOffAndRereadsTheFrontApplication) {
    // Reports itself as showing until it is hidden, which gives the state something to put away.
    // The base class still logs the hide, so the calls can be counted.
    class ShowingCoach final : public ClickCoachHUD {
    public:
        using ClickCoachHUD::ClickCoachHUD;
        bool isPresenting() const override { return showing; }
        void hide() override {
            ClickCoachHUD::hide();
            showing = false;
        }
        bool showing = true;
    };
    auto coach = std::make_shared<ShowingCoach>(windows.log);
    // Has to come before stateOptions, which copies the set of windows into the options; a coach
    // put in later would not reach the state.
    windows.clickCoach = coach;
    auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    desktop->activateApplication(desktop->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"}));
    std::vector<std::string> prepared;
    auto options = stateOptions();
    // The hook refers to a local vector, so the state is released at the end of the test, before
    // the vector goes out of scope.
    options.supervisorHooks->prepareMenuCatalog = [&](platform::ProcessID, const std::string& bundle, const std::string&) {
        prepared.push_back(bundle);
    };
    configuration.stored.general.enablePassiveClickCoach = true;
    configuration.stored.general.showClickCoachHints = true;
    // With keyboard learning off, the passive coach is the only one left that reads the front
    // application's menus, so switching it off later must end the reading.
    configuration.stored.general.enableKeyboardShortcutLearning = false;
    makeState(std::move(options));
    state->isEnabled = true;
    state->isAccessibilityGranted = true;
    // Lets the work queued by the start finish before both records are cleared; otherwise a late
    // menu read would be counted as the work of the first apply.
    loop().runUntilIdle();
    prepared.clear();
    windows.log->clear();

    configuration.stored.general.showClickCoachHints = false;
    state->applyStoredConfiguration();
    EXPECT_EQ(windows.log->calls("clickCoach", "hide").size(), 1u) << "the hint on screen goes at once";
    EXPECT_EQ(prepared, std::vector<std::string>{"org.example.editor"}) << "the passive coach still reads the front application";
    EXPECT_TRUE(windows.log->calls("toast", "dismiss").empty()) << "the voice display is on";

    configuration.stored.voice.showVoiceHUD = false;
    configuration.stored.general.enablePassiveClickCoach = false;
    state->applyStoredConfiguration();
    EXPECT_EQ(windows.log->calls("toast", "dismiss").size(), 1u) << "the voice toast goes with its display";
    // Still the one entry from the first apply, so the second apply added no read.
    EXPECT_EQ(prepared.size(), 1u) << "nothing learns from the front application any more";
    // The hint was already hidden, and a coach that is not showing is not hidden a second time.
    EXPECT_EQ(windows.log->calls("clickCoach", "hide").size(), 1u);
    state.reset();
    // The virtual desktop was installed for the whole process, so it is taken out again for later
    // tests, after the state that used it is gone.
    platform::install({});
}

TEST_F(AppStateTest, ConfigurationNotificationAppliesOnTheMainLoop) {
    makeState(stateOptions());
    configuration.stored.general.soundFeedback = !configuration.stored.general.soundFeedback;
    configuration.notifications.post(std::string(ConfigManager::configChangedNotification));
    // Posting alone must not apply anything: the change waits for the main loop, so a notice never
    // alters the state in the middle of the poster's call.
    EXPECT_NE(state->config, configuration.stored);
    loop().runUntilIdle();
    EXPECT_EQ(state->config, configuration.stored);
    // A state that is gone ignores a late notice.
    state.reset();
    // There is no value left to compare; the test passes if the handler neither runs on the
    // released state nor keeps it alive.
    configuration.notifications.post(std::string(ConfigManager::configChangedNotification));
    loop().runUntilIdle();
}

// The emergency chords' switch changed in the running program (the General page, a restored
// backup): their monitor beside the tap, which keeps them working while listening is paused, is
// set again from the setting then in force, off and then on again.
TEST_F(AppStateTest, TheChordsSwitchTurnedOffAndOnWhileRunningSetsTheirMonitorEachTime) {
    auto options = stateOptions();
    // Only a program that is not a test host installs the monitor.
    options.isTestProcess = false;
    // Held by shared pointer, so the copy inside the hook stays valid for as long as the state or
    // its queued work can call it.
    auto monitored = std::make_shared<std::vector<bool>>();
    options.engine->setEmergencyKeyMonitor = [monitored](AppState*, bool enabled) { monitored->push_back(enabled); };
    configuration.stored.general.enableGlobalEmergencyShortcuts = true;
    makeState(std::move(options));
    ASSERT_EQ(*monitored, std::vector<bool>{true}) << "the start installs the chords";

    configuration.stored.general.enableGlobalEmergencyShortcuts = false;
    configuration.notifications.post(std::string(ConfigManager::configChangedNotification));
    loop().runUntilIdle();
    EXPECT_EQ(*monitored, (std::vector<bool>{true, false})) << "turned off, the chords are given back";

    // Another change leaves the monitor as it is.
    configuration.stored.general.soundFeedback = !configuration.stored.general.soundFeedback;
    configuration.notifications.post(std::string(ConfigManager::configChangedNotification));
    loop().runUntilIdle();
    // The count is still two, so the monitor is set on a change of its own setting and not on
    // every configuration notice.
    EXPECT_EQ(monitored->size(), 2u);

    configuration.stored.general.enableGlobalEmergencyShortcuts = true;
    configuration.notifications.post(std::string(ConfigManager::configChangedNotification));
    loop().runUntilIdle();
    EXPECT_EQ(*monitored, (std::vector<bool>{true, false, true})) << "turned on again, they are held again";
    state.reset();
    // Runs whatever the state left queued while the objects of this test still exist.
    loop().runUntilIdle();
}

} // namespace
} // namespace morvane::app::testing
