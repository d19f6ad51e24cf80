// The save strip of the settings pages whose content column has a least width: in a window
// narrower than that column the content scrolls sideways, while the strip (outside the scroll)
// stays inside what the page shows.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Voice/VoiceSettingsPage.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace morvane::app::testing {
namespace {

class SettingsSaveStripWidthTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        state->applyStoredConfiguration();
    }
    void TearDown() override {
        failWrites = false;
        settle();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
};

TEST_F(SettingsSaveStripWidthTest, TheStripStaysInsideAPageNarrowerThanItsColumn) {
    struct Row {
        const char* page;
        std::function<std::unique_ptr<QWidget>()> make;
        const char* session;
        const char* setting; // a switch of that page, whose write is refused
    };
    const std::vector<Row> rows{
        {"window snapping", [this] { return std::make_unique<WindowSnapSettingsPage>(state); }, "window", "enableAnywhereWindowDrag"},
        {"window switcher", [this] { return std::make_unique<WindowSwitcherSettingsPage>(state); }, "switcher", "windowSwitcherHidden"},
        {"voice", [this] { return std::make_unique<VoiceSettingsPage>(state, VoicePermissionClient{}); }, "voice", "showVoiceHUD"},
        {"general", [this] { return std::make_unique<GeneralSettingsPage>(state, GeneralPageScope::systemPreferences); }, "general", "showInDock"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        auto page = row.make();
        page->resize(900, 640);
        page->show();
        QApplication::processEvents();
        // A change the store refuses stays on the strip.
        failWrites = true;
        auto field = SettingFields::forKey<bool>(row.setting);
        ASSERT_TRUE(field);
        const bool current = field->in(manager->config());
        std::map<std::string, SettingsChange> changes;
        changes.emplace(row.setting, *SettingsChange::make<bool>(nullptr, *field, !current, row.setting));
        state->settingsSession(row.session)->submit(std::move(changes), false, nullptr);
        settle();
        for (const int width : {900, 480, 300}) {
            page->resize(width, 640);
            QApplication::processEvents();
            auto* strip = page->findChild<SettingsSaveFeedback*>();
            ASSERT_NE(strip, nullptr);
            ASSERT_TRUE(strip->isVisible()) << width;
            const QRect frame = strip->geometry();
            EXPECT_TRUE(page->rect().contains(frame)) << width << ": the strip at " << frame.x() << ", width " << frame.width();
            // Its buttons inside it, side by side or one above the other, never over each other.
            const QRect retry = strip->retryButton()->geometry(), discard = strip->discardButton()->geometry();
            EXPECT_TRUE(strip->rect().contains(retry)) << width;
            EXPECT_TRUE(strip->rect().contains(discard)) << width;
            EXPECT_FALSE(retry.intersects(discard)) << width;
            if (width < 600) {
                EXPECT_EQ(frame.width(), width - 48) << width << ": the page's width less its margins";
            }
        }
        failWrites = false;
        page.reset();
        settle();
    }
}

} // namespace
} // namespace morvane::app::testing
