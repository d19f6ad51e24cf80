// Switching "Show hints for assigned gestures" off takes the coach's toast off the screen at once,
// whatever it shows: the reminder of a stroke or the discovery of a shortcut, each reached as a
// person reaches it (an ordinary click the coach observes), on the real toast.
#include "MorvaneAppTests/AppStateFixture.hpp"

#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class ClickCoachHintsOffTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        toast = std::make_shared<QtClickCoachToast>(windows.log);
        toast->screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)}};
        windows.clickCoach = toast;
        auto& general = configuration.stored.general;
        general.enablePassiveClickCoach = true;
        general.showClickCoachHints = true;
        general.enableShortcutDiscoveryCoach = true;
        general.ignoredBundleIdentifiers.clear();
        // A rule that runs the "Commit" menu item's shortcut: its click is reminded of the stroke.
        AppProfile global;
        global.id = UUID::random();
        global.appName = "Global";
        global.bundleIdentifier = "*";
        GestureRule commit;
        commit.id = UUID::random();
        commit.name = "Commit";
        commit.pattern = "UR";
        commit.gestureType = GestureType::mouseStroke("UR");
        commit.action = ActionModel::shortcut(*commitShortcut().shortcutAction());
        global.rules = {commit};
        configuration.stored.profiles = {global};
        auto options = stateOptions();
        options.engine->recordPassiveClick = [](const PassiveClickAction&, int, bool, std::function<void(const ClickMiningRecordResult&)> done) {
            if (done) done(ClickMiningRecordResult{"key-1", 3, true, true, true});
        };
        options.engine->markShortcutNotified = [](const std::string&) {};
        options.engine->isGestureTracking = [] { return false; };
        options.engine->isClickHintDue = [](const std::string&, std::function<void(bool)> done) { done(true); };
        options.engine->markClickHintShown = [](const std::string&) {};
        options.engine->isApplicationRunning = [](const std::string&) { return true; };
        options.engine->isClickTeachArmed = [] { return false; };
        makeState(std::move(options));
        state->isEnabled = true;
    }
    void TearDown() override {
        state.reset();
        toast.reset();
        AppStateTest::TearDown();
    }
    static CanonicalShortcutKey commitShortcut() { return CanonicalShortcutKey(40, 1 | 2); }
    // A click on a menu item of the editor that has a shortcut.
    static PassiveClickAction menuClick(std::string title, CanonicalShortcutKey shortcut) {
        PassiveClickAction c;
        c.bundleIdentifier = "com.example.editor";
        c.appName = "Editor";
        c.title = std::move(title);
        c.role = "AXMenuItem";
        c.isInteractive = true;
        c.shortcut = shortcut.shortcutAction();
        c.shortcutSource = ClickShortcutSource::axMenu;
        c.menuPath = {"Source", c.title};
        return c;
    }
    std::shared_ptr<QtClickCoachToast> toast;
};

TEST_F(ClickCoachHintsOffTest, TheToastOnScreenGoesAtOnceWhicheverSuggestionItShows) {
    struct Row {
        const char* name;
        PassiveClickAction click;
        const char* presented;
    };
    const Row rows[] = {
        {"a stroke's reminder", menuClick("Commit", commitShortcut()), "present"},
        {"a shortcut's discovery", menuClick("Amend", CanonicalShortcutKey(14, 1 | 4)), "presentDiscovery"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        configuration.stored.general.showClickCoachHints = true;
        state->applyStoredConfiguration();
        windows.log->clear();
        state->passiveClickDidOccur({400, 300}, row.click);
        ASSERT_EQ(windows.log->calls("clickCoach", row.presented).size(), 1u);
        ASSERT_TRUE(toast->isOrderedIn());
        ASSERT_TRUE(toast->view().isVisible());

        configuration.stored.general.showClickCoachHints = false;
        state->applyStoredConfiguration();
        EXPECT_FALSE(toast->isOrderedIn()) << "gone at once, not at its timer";
        EXPECT_FALSE(toast->view().isVisible());
    }
}

} // namespace
} // namespace morvane::app::testing
