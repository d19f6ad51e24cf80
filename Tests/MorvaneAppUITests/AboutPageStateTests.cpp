// The About page over a real application state: a diagnostics bundle written is said in a toast
// with where it went, since its folder may open in no file manager at all; the permission pill and
// the rule count follow the state while the page is kept.
#include "StatusBarControllerFixture.hpp"

#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

TEST_F(StatusBarControllerTest, TheAboutPagesExportSaysWhereTheBundleWent) {
    const auto home = std::filesystem::path(std::getenv("HOME"));
    AboutPage::Environment about;
    about.exportDiagnostics = [home] { return std::optional(home / "Desktop/fenro-diagnostics.zip"); };
    about.revealFile = [this](const std::filesystem::path& p) { ops.push_back("reveal " + p.filename().string()); };
    AboutPage page(state, about);
    page.resize(700, 900);
    page.show();
    settle();
    click(page.findChild<QWidget*>(QStringLiteral("about.feedback.export")));
    settle();
    EXPECT_EQ(ops, std::vector<std::string>{"reveal fenro-diagnostics.zip"});
    EXPECT_EQ(calls("toast", "showCompleted"), std::vector<std::string>{L10n::tr("about.feedback.export_saved", "~/Desktop/fenro-diagnostics.zip")});
    EXPECT_TRUE(windows.alerts->openAlerts().empty());
}

TEST_F(StatusBarControllerTest, TheAboutPageFollowsTheListeningStateAndTheStoredRules) {
    AboutPage page(state, AboutPage::Environment{});
    page.resize(700, 900);
    page.show();
    settle();
    ASSERT_EQ(page.permissionPresentation().state, AboutPermissionState::granted);
    const auto rulesText = [&] { return page.findChild<KitLabel*>(QStringLiteral("about.diag.rules_val"))->text().toStdString(); };
    std::size_t rules = 0;
    for (const auto& profile : state->config.profiles) rules += profile.rules.size();
    ASSERT_GT(rules, 0u);
    EXPECT_EQ(rulesText(), L10n::tr(L10n::countKey("about.diag.rules_val", static_cast<std::int64_t>(rules)), rules));

    state->isAccessibilityGranted = false;
    state->refreshListeningStatus(std::nullopt, false, true, true, std::nullopt);
    settle();
    EXPECT_NE(page.permissionPresentation().state, AboutPermissionState::granted);

    // A rule removed elsewhere (the rules page, a pack): the store holds one fewer.
    for (auto& profile : configuration.stored.profiles) {
        if (!profile.rules.empty()) {
            profile.rules.pop_back();
            break;
        }
    }
    // What the store posts once it has written.
    state->configuration().notifications->post(std::string(ConfigManager::configChangedNotification));
    settle();
    EXPECT_EQ(rulesText(), L10n::tr(L10n::countKey("about.diag.rules_val", static_cast<std::int64_t>(rules - 1)), rules - 1));
}

} // namespace
} // namespace morvane::app::testing
