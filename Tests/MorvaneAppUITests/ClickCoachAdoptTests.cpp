// A shortcut discovery adopted from the click coach's own toast: pressing Adopt opens the real
// teach card on the control the person kept clicking, ready for its stroke; Mute says so.
#include "KitTestSupport.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Runs the click coach's shortcut discovery from observed clicks to the adopted teach card, with
// the real toast and teach window and a scripted engine behind the state. SetUp replaces the click
// miner and the configuration store with lambdas that answer at once, and the members clicks and
// running steer what the engine replies. A test sends three clicks through the state, drains the
// main loop, and then presses a button found by name in the toast. What follows is read from the
// windows, the stored configuration and the shared window log.
class ClickCoachAdoptTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        // Each pair is a whole screen and its usable area, here with 30 points kept off the top;
        // both windows get the same list.
        const std::vector<std::pair<QRectF, QRectF>> screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)}};
        coach = std::make_shared<QtClickCoachToast>(windows.log);
        coach->screens = screens;
        teach = std::make_shared<QtClickTeachHUDWindow>(windows.log);
        teach->screens = screens;
        // These three stand in for the desktop's focus calls, so presenting the card moves no real
        // keyboard focus during the run.
        teach->currentFocus = [] { return std::uint32_t(7); };
        teach->takeFocus = [](QWidget*) {};
        teach->restoreFocus = [](std::uint32_t) {};
        windows.clickCoach = coach;
        windows.clickTeach = teach;
        auto& general = configuration.stored.general;
        general.enablePassiveClickCoach = true;
        general.enableShortcutDiscoveryCoach = true;
        general.ignoredBundleIdentifiers.clear();
        auto options = stateOptions();
        // The expected configuration is ignored and the completion runs before the call returns,
        // so a change made through the state can be read back from configuration.stored.
        options.configuration.compareAndSaveLater = [this](const AppConfig&, const AppConfig& updated,
                                                           std::function<void(ConfigurationStoreCommit)> completion) {
            configuration.stored = updated;
            completion(ConfigurationStoreCommit::saved(updated));
        };
        // The third click reaches the threshold.
        options.engine->recordPassiveClick = [this](const PassiveClickAction&, int, bool, std::function<void(const ClickMiningRecordResult&)> done) {
            ++clicks;
            if (done) done(ClickMiningRecordResult{"key-new", clicks, clicks >= 3, true, true});
        };
        options.engine->isGestureTracking = [] { return false; };
        // The flag is read at each call, so a test can change running after SetUp and still affect
        // the next click.
        options.engine->isApplicationRunning = [this](const std::string& bundle) { return running && bundle == "org.example.writer"; };
        makeState(std::move(options));
        state->isEnabled = true;
    }
    void TearDown() override {
        // The state is let go first, while the fixture still holds the two windows it was given.
        state.reset();
        coach.reset();
        teach.reset();
        AppStateTest::TearDown();
    }
    static PassiveClickAction fileNew() {
        PassiveClickAction c;
        c.bundleIdentifier = "org.example.writer";
        c.appName = "Writer";
        c.title = "New";
        c.role = "AXMenuItem";
        c.isInteractive = true;
        c.shortcut = CanonicalShortcutKey(45, 1).shortcutAction(); // Ctrl+N
        c.shortcutSource = ClickShortcutSource::axMenu;
        c.menuPath = {"File", "New"};
        return c;
    }
    void clickFileNewThreeTimes() {
        for (int i = 0; i < 3; ++i) state->passiveClickDidOccur({400, 300}, fileNew());
        // The clicks may leave work on the main loop; running it dry lets the tests look at the
        // toast straight away.
        loop().runUntilIdle();
    }
    // Gives null when the toast has no such child, which is why the callers assert the pointer
    // before they click it.
    ModernGlassButton* button(const char* name) { return coach->view().findChild<ModernGlassButton*>(QString::fromLatin1(name)); }

    std::shared_ptr<QtClickCoachToast> coach;
    std::shared_ptr<QtClickTeachHUDWindow> teach;
    int clicks = 0;
    bool running = true;
};

TEST_F(ClickCoachAdoptTest, AdoptOpensTheTeachCardOnTheClickedControl) {
    clickFileNewThreeTimes();
    ASSERT_TRUE(coach->isOrderedIn()) << "the discovery shows at the third click";
    auto* adopt = button("clickCoach.adopt");
    ASSERT_TRUE(adopt && adopt->isVisible());
    EXPECT_FALSE(teach->isOrderedIn());

    QTest::mouseClick(adopt, Qt::LeftButton);
    loop().runUntilIdle();
    EXPECT_FALSE(coach->isOrderedIn());
    ASSERT_EQ(teach->model().mode(), ClickTeachModel::Mode::bind) << "the card to draw the stroke on";
    EXPECT_TRUE(teach->isOrderedIn());
    EXPECT_TRUE(teach->takesClicks());
    const auto& element = teach->model().captured();
    ASSERT_TRUE(element);
    EXPECT_EQ(element->bundleIdentifier, "org.example.writer");
    EXPECT_EQ(element->role, "AXMenuItem");
    // fileNew() builds a fresh value here, so the shortcut is compared by content with what was
    // clicked.
    EXPECT_EQ(element->shortcut, fileNew().shortcut);
    EXPECT_EQ(element->menuPath, (std::vector<std::string>{"File", "New"}));
    EXPECT_TRUE(element->isInteractive);
}

TEST_F(ClickCoachAdoptTest, NothingShowsForAnApplicationThatQuitSinceTheClick) {
    running = false;
    clickFileNewThreeTimes();
    EXPECT_FALSE(coach->isOrderedIn());
    // A toast shown and then hidden would pass the check above; the empty log shows that it was
    // not presented at all.
    EXPECT_TRUE(windows.log->calls("clickCoach", "presentDiscovery").empty());
}

TEST_F(ClickCoachAdoptTest, MuteSwitchesDiscoveryOffAndSaysSo) {
    clickFileNewThreeTimes();
    auto* mute = button("clickCoach.mute");
    ASSERT_TRUE(mute && mute->isVisible());
    QTest::mouseClick(mute, Qt::LeftButton);
    loop().runUntilIdle();
    EXPECT_FALSE(configuration.stored.general.enableShortcutDiscoveryCoach);
    std::vector<std::string> said;
    // Collecting the details in a list makes the comparison fail on a second toast as well as on a
    // wrong text.
    for (const auto& call : windows.log->calls("toast", "showIgnored")) said.push_back(call.detail);
    EXPECT_EQ(said, std::vector<std::string>{L10n::tr("click_coach.muted_toast")});
    EXPECT_FALSE(teach->isOrderedIn());
}

} // namespace
} // namespace morvane::app::testing
