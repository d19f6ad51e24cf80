// Shortcut discovery after ordinary clicks: the store's answer decides, the daily throttle keeps the
// prompt rare, a gesture being drawn holds it back, and the store hears that it was shown.
#include "AppStateFixture.hpp"

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

#include <set>

namespace morvane::app::testing {
namespace {

// Keeps the actions of the last reminder so that a test can press its buttons.
class CapturingClickCoach : public ClickCoachHUD {
public:
    using ClickCoachHUD::ClickCoachHUD;
    void present(const std::string& pattern, const std::string& actionName, platform::Point near, std::optional<CloseTargetScope> scope,
                 std::function<void()> onDemonstrate, std::function<void()> onMute) override {
        // Gets copies, and the originals are moved only afterwards. In the other order the base
        // class would receive empty functions.
        ClickCoachHUD::present(pattern, actionName, near, scope, onDemonstrate, onMute);
        demonstrate = std::move(onDemonstrate);
        mute = std::move(onMute);
    }
    // Empty until a reminder has been presented, so a test checks them before calling.
    std::function<void()> demonstrate, mute;
};

class ClickCoachDiscoveryTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        coach = std::make_shared<CapturingClickCoach>(windows.log);
        // Set before makeState, so that the state is built with this coach; the fixture keeps its
        // own pointer to reach the captured buttons.
        windows.clickCoach = coach;
        configuration.stored.general.enablePassiveClickCoach = true;
        configuration.stored.general.enableShortcutDiscoveryCoach = true;
        configuration.stored.general.ignoredBundleIdentifiers.clear();
        AppProfile global;
        global.id = UUID::random();
        global.appName = "Global";
        global.bundleIdentifier = "*";
        GestureRule commit;
        commit.id = UUID::random();
        commit.name = "Amend";
        commit.pattern = "UR";
        commit.gestureType = GestureType::mouseStroke("UR");
        // A click with this same shortcut matches the rule and brings a reminder of its stroke.
        // The shortcut that click() gives, 40 with 1 | 2, belongs to no rule here, so such a click
        // goes on to discovery.
        commit.action = ActionModel::shortcut(*CanonicalShortcutKey(14, 1 | 4).shortcutAction()); // option-command-E
        global.rules = {commit};
        configuration.stored.profiles = {global};
        auto options = stateOptions();
        // Saves and completes at once. The expected configuration is ignored, so a conflict with
        // another writer does not arise in these tests.
        options.configuration.compareAndSaveLater = [this](const AppConfig&, const AppConfig& updated,
                                                           std::function<void(ConfigurationStoreCommit)> completion) {
            configuration.stored = updated;
            completion(ConfigurationStoreCommit::saved(updated));
        };
        options.engine->recordPassiveClick = [this](const PassiveClickAction& click, int threshold, bool allowDiscovery,
                                                    std::function<void(const ClickMiningRecordResult&)> done) {
            // Noted before answering, and the answer is given within the call, so a test can check
            // for prompts straight after a click.
            recorded.push_back({click.title, threshold, allowDiscovery});
            if (done) done(answer);
        };
        options.engine->markShortcutNotified = [this](const std::string& key) { notified.push_back(key); };
        options.engine->isGestureTracking = [this] { return tracking; };
        // A hint is due until its key has been marked. No time passes here: clearing the set
        // stands for the week being over.
        options.engine->isClickHintDue = [this](const std::string& key, std::function<void(bool)> done) { done(!shownHints.contains(key)); };
        options.engine->markClickHintShown = [this](const std::string& key) { shownHints.insert(key); };
        // An application counts as running unless a test has put it into quit.
        options.engine->isApplicationRunning = [this](const std::string& bundle) { return !quit.contains(bundle); };
        options.engine->isClickTeachArmed = [this] { return teachArmed; };
        makeState(std::move(options));
        state->isEnabled = true;
    }
    PassiveClickAction click(std::string title) const {
        PassiveClickAction c;
        c.bundleIdentifier = "com.example.editor";
        c.appName = "Editor";
        c.title = std::move(title);
        c.role = "AXMenuItem";
        c.isInteractive = true;
        c.shortcut = CanonicalShortcutKey(40, 1 | 2).shortcutAction();
        c.shortcutSource = ClickShortcutSource::axMenu;
        // Reads c.title, because title was moved from a few lines above and its content can no
        // longer be relied on.
        c.menuPath = {"Source", c.title};
        return c;
    }
    // Counts discovery prompts alone; stroke reminders are logged as "present" and counted
    // separately.
    std::size_t prompts() const { return windows.log->calls("clickCoach", "presentDiscovery").size(); }

    struct Recorded {
        std::string title;
        int threshold;
        bool allowDiscovery;
        bool operator==(const Recorded&) const = default;
    };
    std::vector<Recorded> recorded;
    std::vector<std::string> notified;
    // Given for every click, whatever its title, so a test steers the prompt through shouldNotify
    // alone. "key-1" is the key the state has to hand back once the prompt was shown.
    ClickMiningRecordResult answer{"key-1", 3, true, true, true};
    bool tracking = false;
    bool teachArmed = false;
    std::set<std::string> shownHints;
    std::set<std::string> quit;
    std::shared_ptr<CapturingClickCoach> coach;
};

TEST_F(ClickCoachDiscoveryTest, APromptAtTheThresholdOnceADayAndNeverDuringAGesture) {
    tracking = true;
    state->passiveClickDidOccur({10, 10}, click("Commit"));
    EXPECT_EQ(prompts(), 0u) << "a gesture is being drawn";
    tracking = false;

    answer.shouldNotify = false;
    state->passiveClickDidOccur({10, 10}, click("Commit"));
    EXPECT_EQ(prompts(), 0u) << "below the threshold or cooling";
    answer.shouldNotify = true;

    state->passiveClickDidOccur({10, 10}, click("Commit"));
    // Shown although two clicks before brought no prompt, so being held back by a gesture or by
    // the store does not use up the day.
    EXPECT_EQ(prompts(), 1u);
    // One entry after three clicks: the store hears of a prompt when it appears, not when it was
    // held back.
    EXPECT_EQ(notified, (std::vector<std::string>{"key-1"}));
    state->passiveClickDidOccur({10, 10}, click("Commit"));
    EXPECT_EQ(prompts(), 1u) << "once a local day";
    // All four clicks reached the store, including those made during the gesture and after the
    // day's prompt.
    EXPECT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded.front(), (Recorded{"Commit", 3, true}));

    // Clicks are still counted, without a prompt, once discovery is off or the application excluded.
    state->config.general.enableShortcutDiscoveryCoach = false;
    state->passiveClickDidOccur({10, 10}, click("Push"));
    // With discovery off the click still goes to the store, but with allowDiscovery false.
    EXPECT_EQ(recorded.back(), (Recorded{"Push", 3, false}));
    state->config.general.ignoredBundleIdentifiers = {"com.example.editor"};
    state->passiveClickDidOccur({10, 10}, click("Pull"));
    // The click on "Pull" was not recorded at all: for an excluded application the last entry is
    // still "Push".
    EXPECT_EQ(recorded.back().title, "Push");
}

TEST_F(ClickCoachDiscoveryTest, AClickARuleAlreadyDoesRemindsOfItsStrokeOnceAWeekUntilMuted) {
    auto amend = click("Amend");
    // Replaces the default shortcut with the one of the fixture's rule, which is what makes this
    // click a reminder and not a discovery.
    amend.shortcut = CanonicalShortcutKey(14, 1 | 4).shortcutAction();
    state->passiveClickDidOccur({20, 20}, amend);
    const auto reminders = [this] { return windows.log->calls("clickCoach", "present"); };
    ASSERT_EQ(reminders().size(), 1u);
    // The logged detail starts with the stroke and a blank, so the reminder names the pattern of
    // the matching rule.
    EXPECT_EQ(reminders()[0].detail.substr(0, 3), "UR ");
    EXPECT_EQ(prompts(), 0u) << "a stroke reminder, no discovery";
    // Discovery is switched on, yet allowDiscovery is false: the shortcut has a stroke already and
    // must not be suggested again.
    EXPECT_EQ(recorded.back(), (Recorded{"Amend", 3, false})) << "the click is still mined";
    state->passiveClickDidOccur({20, 20}, amend);
    EXPECT_EQ(reminders().size(), 1u) << "shown within the week";

    ASSERT_TRUE(coach->demonstrate);
    coach->demonstrate();
    EXPECT_TRUE(state->practicePanelController()) << "the practice window shows the stroke";

    coach->mute();
    // The new setting is looked for only after the loop has run.
    loop().runUntilIdle();
    EXPECT_FALSE(configuration.stored.general.showClickCoachHints);
    // Without this the weekly limit would already hide the reminder, and the next check would pass
    // even if muting did nothing.
    shownHints.clear();
    state->passiveClickDidOccur({20, 20}, amend);
    EXPECT_EQ(reminders().size(), 1u) << "muted";
}

TEST_F(ClickCoachDiscoveryTest, AReminderForAnApplicationThatQuitOrAClickATeachingWaitsForShowsNothing) {
    auto amend = click("Amend");
    amend.shortcut = CanonicalShortcutKey(14, 1 | 4).shortcutAction();
    const auto reminders = [this] { return windows.log->calls("clickCoach", "present").size(); };
    quit = {"com.example.editor"};
    state->passiveClickDidOccur({20, 20}, amend);
    // The second click has no matching rule, so both kinds of hint are tried for an application
    // that is no longer running.
    state->passiveClickDidOccur({10, 10}, click("Commit"));
    EXPECT_EQ(reminders(), 0u) << "the application quit before the reminder";
    EXPECT_EQ(prompts(), 0u) << "and before the discovery";
    quit.clear();
    teachArmed = true;
    const auto counted = recorded.size();
    state->passiveClickDidOccur({20, 20}, amend);
    // An armed teaching takes the click before it is counted, unlike a gesture being drawn, during
    // which clicks are still recorded.
    EXPECT_EQ(recorded.size(), counted) << "the teaching's click is not the coach's";
    EXPECT_EQ(reminders(), 0u);
    teachArmed = false;
    state->passiveClickDidOccur({20, 20}, amend);
    // Shown at the first chance, so neither the click after quitting nor the one taken by the
    // teaching marked the weekly hint as shown.
    EXPECT_EQ(reminders(), 1u);
}

TEST_F(ClickCoachDiscoveryTest, MutingSaysSoOnceItHoldsAndAlreadyOffStillSaysSo) {
    auto amend = click("Amend");
    amend.shortcut = CanonicalShortcutKey(14, 1 | 4).shortcutAction();
    state->passiveClickDidOccur({20, 20}, amend);
    ASSERT_TRUE(coach->mute);
    const auto said = [this] { return windows.log->calls("toast", "showIgnored").size(); };
    // Changed in the store, behind the state's back. Muting then finds nothing left to change, and
    // the user must still get the confirmation, exactly once.
    configuration.stored.general.showClickCoachHints = false; // switched off meanwhile elsewhere
    coach->mute();
    loop().runUntilIdle();
    ASSERT_EQ(said(), 1u);
    EXPECT_EQ(windows.log->calls("toast", "showIgnored")[0].detail, L10n::tr("click_coach.muted_toast"));
}

TEST(ClickCoachThresholdTest, TheFirstDayAfterOnboardingAsksForSixClicks) {
    const double completed = 1'000'000;
    struct Row {
        double configured, completedAt, now;
        int threshold;
    };
    // Within 86,400 seconds of onboarding the threshold is raised to at least 6: 3 becomes 6, 0
    // counts as 1 and becomes 6, and 9 stays 9. The limit itself is outside the day, so at exactly
    // 86,400 seconds the configured 3 applies again.
    const Row rows[] = {
        {0, 0, completed, 1},                        // below 2 counts as 1
        {1, 0, completed, 1},
        {3, 0, completed, 3},                        // never onboarded
        {3, completed, completed + 3600, 6},         // first day: 6
        {0, completed, completed + 3600, 6},
        {9, completed, completed + 3600, 9},         // 7 or more stays
        {3, completed, completed + 86'400, 3},       // the day is over
    };
    for (const auto& row : rows) {
        // Static and given the time as an argument, so the rows need neither an application state
        // nor a clock.
        EXPECT_EQ(AppState::shortcutDiscoveryThreshold(row.configured, row.completedAt, row.now), row.threshold)
            << row.configured << " at " << row.now - row.completedAt;
    }
}

TEST(ClickCoachAdoptElementTest, TheDiscoveryCommandWithTheClicksFacts) {
    // Starts without a role and without a window action, the two facts that are filled in for the
    // second half of the test.
    PassiveClickAction click;
    click.identifier = "new-button";
    click.shortcutSource = ClickShortcutSource::axMenu;
    click.menuPath = {"File", "New"};
    ClickDiscoverySuggestion discovery;
    discovery.title = "New";
    discovery.bundleId = "org.example.writer";
    discovery.appName = "Writer";
    discovery.shortcut = *CanonicalShortcutKey(45, 1).shortcutAction();
    // The shortcut comes from the discovery, while identifier and menu path come from the click.
    auto element = AppState::adoptedDiscoveryElement(click, discovery);
    EXPECT_EQ(element.role, "AXButton") << "a click without a role";
    EXPECT_EQ(element.shortcut, discovery.shortcut);
    EXPECT_EQ(element.equivalentMenuShortcut, discovery.shortcut);
    EXPECT_EQ(element.identifier, "new-button");
    EXPECT_EQ(element.menuPath, click.menuPath);
    EXPECT_TRUE(element.isInteractive);
    click.role = "AXMenuItem";
    // Now the click stands for a window command. The element carries that action and no shortcut
    // of its own, so it does not describe two different things to perform.
    click.windowAction = WindowActionType::closeWindow;
    element = AppState::adoptedDiscoveryElement(click, discovery);
    EXPECT_EQ(element.role, "AXMenuItem");
    EXPECT_FALSE(element.shortcut) << "a window command of the click keeps the discovery's shortcut out";
    EXPECT_EQ(element.windowAction, WindowActionType::closeWindow);
}

} // namespace
} // namespace morvane::app::testing
