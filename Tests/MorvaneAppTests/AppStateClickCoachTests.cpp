// Shortcut discovery after ordinary clicks: the store's answer decides, the daily throttle keeps the
// prompt rare, a gesture being drawn holds it back, and the store hears that it was shown.
#include "AppStateFixture.hpp"

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"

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
        ClickCoachHUD::present(pattern, actionName, near, scope, onDemonstrate, onMute);
        demonstrate = std::move(onDemonstrate);
        mute = std::move(onMute);
    }
    std::function<void()> demonstrate, mute;
};

class ClickCoachDiscoveryTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        coach = std::make_shared<CapturingClickCoach>(windows.log);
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
        commit.action = ActionModel::shortcut(*CanonicalShortcutKey(14, 1 | 4).shortcutAction()); // option-command-E
        global.rules = {commit};
        configuration.stored.profiles = {global};
        auto options = stateOptions();
        options.configuration.compareAndSaveLater = [this](const AppConfig&, const AppConfig& updated,
                                                           std::function<void(ConfigurationStoreCommit)> completion) {
            configuration.stored = updated;
            completion(ConfigurationStoreCommit::saved(updated));
        };
        options.engine->recordPassiveClick = [this](const PassiveClickAction& click, int threshold, bool allowDiscovery,
                                                    std::function<void(const ClickMiningRecordResult&)> done) {
            recorded.push_back({click.title, threshold, allowDiscovery});
            if (done) done(answer);
        };
        options.engine->markShortcutNotified = [this](const std::string& key) { notified.push_back(key); };
        options.engine->isGestureTracking = [this] { return tracking; };
        options.engine->isClickHintDue = [this](const std::string& key, std::function<void(bool)> done) { done(!shownHints.contains(key)); };
        options.engine->markClickHintShown = [this](const std::string& key) { shownHints.insert(key); };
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
        c.menuPath = {"Source", c.title};
        return c;
    }
    std::size_t prompts() const { return windows.log->calls("clickCoach", "presentDiscovery").size(); }

    struct Recorded {
        std::string title;
        int threshold;
        bool allowDiscovery;
        bool operator==(const Recorded&) const = default;
    };
    std::vector<Recorded> recorded;
    std::vector<std::string> notified;
    ClickMiningRecordResult answer{"key-1", 3, true, true, true};
    bool tracking = false;
    std::set<std::string> shownHints;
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
    EXPECT_EQ(prompts(), 1u);
    EXPECT_EQ(notified, (std::vector<std::string>{"key-1"}));
    state->passiveClickDidOccur({10, 10}, click("Commit"));
    EXPECT_EQ(prompts(), 1u) << "once a local day";
    EXPECT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded.front(), (Recorded{"Commit", 3, true}));

    // Clicks are still counted, without a prompt, once discovery is off or the application excluded.
    state->config.general.enableShortcutDiscoveryCoach = false;
    state->passiveClickDidOccur({10, 10}, click("Push"));
    EXPECT_EQ(recorded.back(), (Recorded{"Push", 3, false}));
    state->config.general.ignoredBundleIdentifiers = {"com.example.editor"};
    state->passiveClickDidOccur({10, 10}, click("Pull"));
    EXPECT_EQ(recorded.back().title, "Push");
}

TEST_F(ClickCoachDiscoveryTest, AClickARuleAlreadyDoesRemindsOfItsStrokeOnceAWeekUntilMuted) {
    auto amend = click("Amend");
    amend.shortcut = CanonicalShortcutKey(14, 1 | 4).shortcutAction();
    state->passiveClickDidOccur({20, 20}, amend);
    const auto reminders = [this] { return windows.log->calls("clickCoach", "present"); };
    ASSERT_EQ(reminders().size(), 1u);
    EXPECT_EQ(reminders()[0].detail.substr(0, 3), "UR ");
    EXPECT_EQ(prompts(), 0u) << "a stroke reminder, no discovery";
    EXPECT_EQ(recorded.back(), (Recorded{"Amend", 3, false})) << "the click is still mined";
    state->passiveClickDidOccur({20, 20}, amend);
    EXPECT_EQ(reminders().size(), 1u) << "shown within the week";

    ASSERT_TRUE(coach->demonstrate);
    coach->demonstrate();
    EXPECT_TRUE(state->practicePanelController()) << "the practice window shows the stroke";

    coach->mute();
    loop().runUntilIdle();
    EXPECT_FALSE(configuration.stored.general.showClickCoachHints);
    shownHints.clear();
    state->passiveClickDidOccur({20, 20}, amend);
    EXPECT_EQ(reminders().size(), 1u) << "muted";
}

} // namespace
} // namespace morvane::app::testing
