// Shortcut discovery after ordinary clicks: the store's answer decides, the daily throttle keeps the
// prompt rare, a gesture being drawn holds it back, and the store hears that it was shown.
#include "AppStateFixture.hpp"

#include "MorvaneCore/AppMenus/CanonicalShortcutKey.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class ClickCoachDiscoveryTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        configuration.stored.general.enablePassiveClickCoach = true;
        configuration.stored.general.enableShortcutDiscoveryCoach = true;
        configuration.stored.general.ignoredBundleIdentifiers.clear();
        AppProfile global;
        global.id = UUID::random();
        global.appName = "Global";
        global.bundleIdentifier = "*";
        configuration.stored.profiles = {global};
        auto options = stateOptions();
        options.engine->recordPassiveClick = [this](const PassiveClickAction& click, int threshold, bool allowDiscovery,
                                                    std::function<void(const ClickMiningRecordResult&)> done) {
            recorded.push_back({click.title, threshold, allowDiscovery});
            if (done) done(answer);
        };
        options.engine->markShortcutNotified = [this](const std::string& key) { notified.push_back(key); };
        options.engine->isGestureTracking = [this] { return tracking; };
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

} // namespace
} // namespace morvane::app::testing
