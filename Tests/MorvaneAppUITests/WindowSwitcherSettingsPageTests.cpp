// The window switcher page offscreen over the real configuration store: each switch and pop-up
// lands in the store through the "switcher" session, the page shows stored values with pending
// drafts over them, the master switch dims what depends on it, and the preview opens the panel
// with what the page shows.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QApplication>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class CapturingSwitcherPanel : public WindowSwitcherPanel {
public:
    using WindowSwitcherPanel::WindowSwitcherPanel;
    void presentPreview(const WindowSwitcherConfig& config) override {
        previews.push_back(config);
        WindowSwitcherPanel::presentPreview(config);
    }
    std::vector<WindowSwitcherConfig> previews;
};

class WindowSwitcherSettingsPageTest : public StoreSessionTest {
protected:
    void SetUp() override {
        panel = std::make_shared<CapturingSwitcherPanel>(windows.log);
        windows.switcher = panel;
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        state->applyStoredConfiguration();
    }
    void open(bool windowImages = true) {
        page = std::make_unique<WindowSwitcherSettingsPage>(state, WindowSwitcherSettingsPage::Services{[windowImages] { return windowImages; }});
        page->resize(800, 900);
        page->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        page.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    WindowSwitcherConfig stored() { return manager->config().windowSwitcher; }
    void toggle(std::string_view key) {
        auto* row = page->toggleRow(key);
        ASSERT_NE(row, nullptr) << key;
        row->toggleSwitch()->click();
    }

    std::shared_ptr<CapturingSwitcherPanel> panel;
    std::unique_ptr<WindowSwitcherSettingsPage> page;
};

TEST_F(WindowSwitcherSettingsPageTest, EachSwitchAndPopUpLandsInTheStore) {
    open();
    for (const char* key : {"windowSwitcherTab", "windowSwitcherBackquote", "windowSwitcherAutoSmartSplit", "windowSwitcherThumbnails",
                            "windowSwitcherCursorAnchor", "windowSwitcherMinimized", "windowSwitcherHidden", "windowSwitcherWindowless"})
        toggle(key);
    page->modifierPopUp()->setCurrentIndex(2);
    page->modifierChanged();
    page->screenPopUp()->setCurrentIndex(1);
    page->screenFilterChanged();
    page->layoutPopUp()->setCurrentIndex(1);
    page->layoutChanged();
    ASSERT_TRUE(waitFor([this] { return stored().layoutStyle == WindowSwitcherLayoutStyle::compactList && stored().showWindowlessApps; }));
    settle();
    const auto c = stored();
    WindowSwitcherConfig expected;
    expected.enableTabShortcut = false;
    expected.enableSameAppBackquoteShortcut = false;
    expected.autoSmartSplitForManyWindows = false;
    expected.showThumbnails = true;
    expected.anchorNearCursorOnGesture = false;
    expected.includeMinimizedWindows = false;
    expected.includeHiddenAppWindows = false;
    expected.showWindowlessApps = true;
    expected.primaryModifier = allWindowSwitcherPrimaryModifiers[2];
    expected.screenFilter = allWindowSwitcherScreenFilters[1];
    expected.layoutStyle = WindowSwitcherLayoutStyle::compactList;
    EXPECT_EQ(c, expected);
    toggle("windowSwitcherEnabled");
    ASSERT_TRUE(waitFor([this] { return !stored().enabled; }));
}

TEST_F(WindowSwitcherSettingsPageTest, AChordTheWindowManagerHoldsIsSaidOnceWithTheFreeOneOffered) {
    std::vector<platform::DeclaredKeyGrab> refused{{48, platform::EventFlag::alternate, false}};
    page = std::make_unique<WindowSwitcherSettingsPage>(
        state, WindowSwitcherSettingsPage::Services{[] { return true; }, [&refused] { return refused; }});
    page->resize(800, 900);
    page->show();
    QApplication::processEvents();
    auto* banner = page->findChild<KitLabel*>(QStringLiteral("switcher.conflictBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisibleTo(page.get()));
    EXPECT_EQ(banner->text().toStdString(),
              "Alt+Tab is also the window manager’s shortcut for its own window list, so the two clash. Super+Tab is free — switch to "
              "it, or free Alt+Tab in the window manager’s keyboard settings.");
    EXPECT_EQ(page->conflictButton()->text(), QStringLiteral("Use Super+Tab"));
    // The offered chord is stored; once it is taken the banner goes.
    page->conflictButton()->click();
    ASSERT_TRUE(waitFor([this] { return stored().primaryModifier == WindowSwitcherPrimaryModifier::control; }));
    settle();
    refused.clear();
    page->refreshDynamicStatuses();
    EXPECT_FALSE(banner->isVisibleTo(page.get()));
    EXPECT_EQ(page->modifierPopUp()->currentData().toInt(), int(WindowSwitcherPrimaryModifier::control));
}

TEST_F(WindowSwitcherSettingsPageTest, ThePageShowsStoredValuesWithPendingDraftsOverThem) {
    writeElsewhere([](AppConfig& c) { c.windowSwitcher.includeMinimizedWindows = false; });
    settle();
    open();
    EXPECT_FALSE(page->toggleRow("windowSwitcherMinimized")->toggleSwitch()->isOn());
    failWrites = true;
    toggle("windowSwitcherHidden");
    // Still pending (the write fails): the draft shows, the store keeps its value.
    EXPECT_FALSE(page->displayedSwitcherConfig().includeHiddenAppWindows);
    EXPECT_FALSE(page->toggleRow("windowSwitcherHidden")->toggleSwitch()->isOn());
    EXPECT_TRUE(stored().includeHiddenAppWindows);
    EXPECT_FALSE(page->displayedSwitcherConfig().includeMinimizedWindows);
    settle();
    failWrites = false;
}

TEST_F(WindowSwitcherSettingsPageTest, TheMasterSwitchDimsWhatDependsOnIt) {
    open();
    toggle("windowSwitcherEnabled");
    EXPECT_FALSE(page->toggleRow("windowSwitcherTab")->toggleSwitch()->isEnabled());
    EXPECT_DOUBLE_EQ(page->toggleRow("windowSwitcherTab")->contentAlpha(), 0.45);
    EXPECT_TRUE(page->toggleRow("windowSwitcherTab")->toggleSwitch()->isOn());
    EXPECT_FALSE(page->modifierPopUp()->isEnabled());
    EXPECT_FALSE(page->previewButton()->isEnabled());
    EXPECT_DOUBLE_EQ(page->mockup()->contentAlpha, 0.5);
    EXPECT_TRUE(page->toggleRow("windowSwitcherEnabled")->toggleSwitch()->isEnabled());
    settle();
    toggle("windowSwitcherEnabled");
    // Smart split only for the cards layout.
    page->layoutPopUp()->setCurrentIndex(2);
    page->layoutChanged();
    EXPECT_FALSE(page->toggleRow("windowSwitcherAutoSmartSplit")->toggleSwitch()->isEnabled());
    EXPECT_EQ(page->mockup()->config.layoutStyle, WindowSwitcherLayoutStyle::autoSmart);
    page->layoutPopUp()->setCurrentIndex(0);
    page->layoutChanged();
    EXPECT_TRUE(page->toggleRow("windowSwitcherAutoSmartSplit")->toggleSwitch()->isEnabled());
    settle();
}

TEST_F(WindowSwitcherSettingsPageTest, TheCaptureLineFollowsTheThumbnailsSwitchAtOnce) {
    open(false);
    EXPECT_EQ(page->permStatusLabel()->text().toStdString(), L10n::tr("switcher.perm.zero_permission_badge"));
    EXPECT_TRUE(page->openCaptureButton()->isHidden());
    toggle("windowSwitcherThumbnails");
    EXPECT_EQ(page->permStatusLabel()->text().toStdString(), L10n::tr("switcher.perm.fallback_warning"));
    EXPECT_FALSE(page->openCaptureButton()->isHidden());
    settle();
}

TEST_F(WindowSwitcherSettingsPageTest, PreviewOpensThePanelWithTheDisplayedSettingsAndStoresNothing) {
    open();
    failWrites = true;
    page->modifierPopUp()->setCurrentIndex(1);
    page->modifierChanged();
    page->previewButton()->click();
    ASSERT_EQ(panel->previews.size(), 1u);
    EXPECT_EQ(panel->previews[0].primaryModifier, allWindowSwitcherPrimaryModifiers[1]);
    EXPECT_EQ(stored().primaryModifier, WindowSwitcherConfig{}.primaryModifier);
    settle();
    failWrites = false;
}

TEST_F(WindowSwitcherSettingsPageTest, TheMockupDrawsTheHoldKeyAndCentresItsCards) {
    EXPECT_EQ(MiniSwitcherMockupView::pillText(WindowSwitcherPrimaryModifier::command), QStringLiteral("Ctrl \u21E5"));
    EXPECT_EQ(MiniSwitcherMockupView::pillText(WindowSwitcherPrimaryModifier::control), QStringLiteral("Super \u21E5"));
    EXPECT_EQ(MiniSwitcherMockupView::firstCardX(204), 10);
    EXPECT_EQ(MiniSwitcherMockupView::firstCardX(204) + 64 * 2 + 56, 194);
}

TEST_F(WindowSwitcherSettingsPageTest, TheSettingsWindowShowsThePageUnderWindows) {
    SettingsWindow window(state);
    window.switchTo(NavSpace::windows, 1, false);
    EXPECT_EQ(window.currentPageID(), SettingsSearchPage::windowSwitcher);
    EXPECT_NE(dynamic_cast<WindowSwitcherSettingsPage*>(window.currentPage()), nullptr);
}

} // namespace
} // namespace morvane::app::testing
