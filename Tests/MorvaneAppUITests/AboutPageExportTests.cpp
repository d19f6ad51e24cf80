// The About page's diagnostics export over a real application state: a bundle written is said in
// a toast with where it went, since its folder may open in no file manager at all.
#include "StatusBarControllerFixture.hpp"

#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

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

} // namespace
} // namespace morvane::app::testing
