// The app-menu picker over a real application's menus on a desktop that reports accessibility
// off: the GTK fixture on Xvfb exports its menus on the session bus, the picker (drawn offscreen)
// lists them, and its picture is kept next to the tests in light and dark
// (menu-picker-live-light.png, menu-picker-live-dark.png).
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Menus/AppMenuPickerPopover.hpp"
#include "MorvaneApp/UI/Menus/RecycledRowList.hpp"
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace morvane::app::testing {
namespace {

using morvane::testing::AtSpiTestSession;
using morvane::testing::X11TestSession;

// Starts an X server session, an accessibility bus and a fixture application, then points the
// platform layer at that display and lets the picker read the fixture's menus through the real
// shortcut helper. The helper and its snapshot store are shared by two passes, light and then
// dark, each with a new picker. Set-up order matters: accessibility is switched off before the
// desktop is opened, and the platform is installed before a picker asks for applications.
TEST(AppMenuPickerLiveMenus, ListsTheExportedMenusOfARunningApplicationWithAccessibilityOff) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    platform::MainLoop::shared().reset();
    MainThreadUISnapshotCache::shared().reset();
    auto x11 = X11TestSession::start();
    ASSERT_TRUE(x11);
    auto bus = AtSpiTestSession::start(*x11);
    ASSERT_TRUE(bus);
    const auto fixture = bus->launchFixture("Editor", 100, 100, 520, 320);
    ASSERT_NE(fixture.window, 0u);
    ASSERT_TRUE(bus->setEnabled(false));
    auto services = platform::x11::openX11Desktop(x11->display());
    ASSERT_TRUE(services.has_value()) << services.error();
    platform::install(*services);
    UIElementInspector::allowLiveAccessInTestProcess(true);
    morvane::testing::TemporaryDirectory home;
    AppMenuShortcutHelper::Environment env;
    // The store lives in a temporary directory, so menus saved by an earlier run cannot satisfy
    // the load.
    env.snapshotStore = AppMenuSnapshotStore::create(home.path() / "snapshots.sqlite3");
    // The helper's permission check is answered with true although the session has accessibility
    // off, so this callback cannot be what refuses the load.
    env.axPermissionChecker = [] { return true; };
    auto helper = AppMenuShortcutHelper::create(std::move(env));

    for (const bool dark : {false, true}) {
        // No list of running applications is supplied, so the picker has to find the fixture on
        // the installed desktop.
        AppMenuPickerModel::Options o;
        o.operations.menuLoader = [helper](const std::string& bundle, const std::string& name, bool force,
                                           std::function<void(FullMenuLoadOutcome)> done) {
            helper->fetchFullMenuCatalogAsync(bundle, name, force, std::move(done));
        };
        o.operations.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
        o.operations.openAccessibilitySettings = [] {};
        AppMenuPickerPopover picker(std::move(o));
        // Set before the first show, so the picker is never painted in the other appearance.
        KitAppearance::setOverride(&picker, Appearance{dark, false});
        picker.setWindowFlags(Qt::Widget);
        picker.show();
        // The running fixture is offered first: it is the only application with a window.
        ASSERT_FALSE(picker.model().appOptions().empty());
        const auto& first = picker.model().appOptions().front();
        EXPECT_TRUE(first.isRunning);
        // The first letter is left out so that either capitalisation matches.
        EXPECT_NE(first.appName.find("ixture"), std::string::npos) << first.appName;
        picker.model().selectAppOption(0);
        // The load finishes through the platform's main loop while the widgets depend on Qt's, so
        // the condition pumps Qt's events each time it is checked. Leaving the loading state ends
        // the wait even on a failure, which is why the kind is asserted afterwards.
        ASSERT_TRUE(platform::MainLoop::shared().runUntil(
            [&] {
                QApplication::processEvents();
                return picker.model().viewState().kind != AppMenuLoadKind::loading;
            },
            15));
        ASSERT_EQ(picker.model().viewState().kind, AppMenuLoadKind::loaded);
        std::vector<std::string> paths;
        for (const auto& entry : picker.model().filteredEntries()) paths.push_back(entry.breadcrumbDisplay());
        EXPECT_NE(std::find(paths.begin(), paths.end(), "File › New"), paths.end());
        EXPECT_NE(std::find(paths.begin(), paths.end(), "View › Reload"), paths.end());
        // Extra rounds let layout and paint requests posted by the load settle before the picture
        // is taken.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_FALSE(picker.table()->isHidden());
        // Written to the working directory under a fixed name for each appearance, so a new run
        // replaces the old pictures.
        const auto file = std::filesystem::current_path() / (dark ? "menu-picker-live-dark.png" : "menu-picker-live-light.png");
        EXPECT_TRUE(picker.grab().save(QString::fromStdString(file.string())));
    }
    // Drained while the platform is still installed and live reading is still allowed, since
    // pending helper work may need both.
    helper->drain();
    UIElementInspector::allowLiveAccessInTestProcess(false);
    platform::install({});
    platform::MainLoop::shared().reset();
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

} // namespace
} // namespace morvane::app::testing
