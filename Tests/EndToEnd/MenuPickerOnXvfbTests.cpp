// The app-menu picker and the batch menu sheet against a real application: the GTK fixture on
// Xvfb with the accessibility bus. The picker lists its menu items read live; the item picked
// becomes a rule that the real fenro runs when its stroke is drawn; the batch sheet binds three
// of its commands in one write.
#include "MorvaneApp/AppState/Menus/AppMenuBatchBindModel.hpp"
#include "MorvaneApp/AppState/Menus/AppMenuPickerModel.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using app::AppMenuBatchBindModel;
using app::AppMenuLoadKind;
using app::AppMenuPickerModel;
using testing::AtSpiTestSession;
using testing::X11TestSession;
using namespace std::chrono_literals;

// The test process plays two parts here. It first reads the fixture's menus itself, through a
// helper and desktop services bound to a private X server and accessibility bus; a test then
// writes the resulting rule to a database under home and starts fenro on the same display, bus and
// home. Menus reach the models only through operations, which SetUp fills in.
class MenuPickerOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main loop and the snapshot cache are shared by the whole process, so both are
        // emptied before anything is opened; otherwise work or window data left by an earlier test
        // could reach this one.
        platform::MainLoop::shared().reset();
        MainThreadUISnapshotCache::shared().reset();
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        bus = AtSpiTestSession::start(*x11);
        ASSERT_TRUE(bus);
        fixture = bus->launchFixture("Editor", 100, 100, 520, 320);
        ASSERT_NE(fixture.window, 0u);
        // The services are opened on the test's own display and installed process-wide, so the
        // models look at the fixture's desktop and not at the one the tests were launched from.
        auto services = platform::x11::openX11Desktop(x11->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        platform::install(*services);
        // A process-wide switch: TearDown turns it off again, so that it doesn't carry over into
        // tests that follow.
        UIElementInspector::allowLiveAccessInTestProcess(true);
        AppMenuShortcutHelper::Environment env;
        // Snapshots get a database of their own under home, apart from the settings.sqlite3 that
        // fenro reads, and both go with the temporary directory.
        env.snapshotStore = AppMenuSnapshotStore::create(home.path() / "snapshots.sqlite3");
        env.axPermissionChecker = [] { return true; };
        helper = AppMenuShortcutHelper::create(std::move(env));
        // The loader captures this and looks up helper when it is called, so a load must begin
        // before TearDown drops the helper. The models are locals of the test body and are gone by
        // then.
        operations.menuLoader = [this](const std::string& bundle, const std::string& name, bool force, std::function<void(FullMenuLoadOutcome)> done) {
            helper->fetchFullMenuCatalogAsync(bundle, name, force, std::move(done));
        };
        // Launching reports failure at once: a load can succeed only against an application that
        // is already running, and the caller still gets its answer.
        operations.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
        operations.openAccessibilitySettings = [] {};
    }
    void TearDown() override {
        // TearDown also runs when an assertion stopped SetUp early, hence the null check. The
        // order is the reverse of the setup: pending menu reads finish first, then the services
        // are uninstalled, and only then do the bus and the X server it was started on go away.
        if (helper) helper->drain();
        helper.reset();
        UIElementInspector::allowLiveAccessInTestProcess(false);
        platform::install({});
        bus.reset();
        x11.reset();
        platform::MainLoop::shared().reset();
    }
    // Writes the configuration where the program reads it.
    void store(const AppConfig& config) {
        // The path must match the one fenro derives from the home directory handed to
        // FenroProcess. The parent directories don't exist in a fresh home, so they are made
        // first.
        const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    }
    // Draws a straight downward stroke with the right button held, inside the fixture's window.
    // Root y grows downward: the pointer goes from (300, 160) to (300, 280) in 20 moves of 6
    // pixels, so move 10 lands on y = 220. The pauses of 8 ms spread the motion over about 160 ms
    // instead of delivering it as one jump.
    void drawDown() {
        constexpr unsigned rightButton = 3;
        x11->moveTo(300, 160);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(rightButton, true);
        x11->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            x11->moveTo(300, 160 + 120 * i / 20);
            x11->sync();
        }
        std::this_thread::sleep_for(20ms);
        x11->button(rightButton, false);
        x11->sync();
    }
    AppConfig configWithProfile(const std::string& bundle, std::vector<GestureRule> rules) {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        AppProfile editor;
        editor.id = UUID::random();
        editor.bundleIdentifier = bundle;
        editor.appName = "Editor";
        editor.rules = std::move(rules);
        // The order matters: the batch test reaches the editor's profile as profiles[1].
        config.profiles = {global, editor};
        return config;
    }

    std::unique_ptr<X11TestSession> x11;
    std::unique_ptr<AtSpiTestSession> bus;
    X11TestSession::Client fixture;
    testing::TemporaryDirectory home;
    std::shared_ptr<AppMenuShortcutHelper> helper;
    app::AppMenuDesktopOperations operations;
};

TEST_F(MenuPickerOnXvfbTest, ThePickerListsTheMenuItemsAndThePickedItemRunsFromItsStroke) {
    AppMenuPickerModel::Options o;
    o.operations = operations;
    auto picker = AppMenuPickerModel::create(std::move(o));
    // The fixture is offered among the running applications, under the identifier the desktop gives it.
    const auto offered = std::find_if(picker->appOptions().begin(), picker->appOptions().end(), [&](const auto& option) {
        // The first letter is left out so that both Fixture and fixture match.
        return option.isRunning && (option.appName.find("ixture") != std::string::npos || option.appName.find("Editor") != std::string::npos);
    });
    ASSERT_NE(offered, picker->appOptions().end()) << picker->appOptions().size() << " applications offered";
    // The model takes a position in the list, so the iterator becomes an index: the third option
    // gives 2. The assertion above rules out the end iterator.
    picker->selectAppOption(int(offered - picker->appOptions().begin()));
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return picker->viewState().kind != AppMenuLoadKind::loading; }, 15))
        << "the live read reports";
    ASSERT_EQ(picker->viewState().kind, AppMenuLoadKind::loaded);
    EXPECT_FALSE(picker->showsOfflineBanner());
    std::vector<std::string> paths;
    for (const auto& entry : picker->filteredEntries()) paths.push_back(entry.breadcrumbDisplay());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "File › New"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "View › Reload"), paths.end());

    // Typing narrows the list; Return picks the first match, as the rule editor receives it.
    std::optional<AppMenuItemEntry> picked;
    // The pick arrives only through this callback, so it is set before the Return below.
    picker->onSelectEntry = [&](const AppMenuItemEntry& entry) { picked = entry; };
    picker->setSearchQuery("new");
    ASSERT_FALSE(picker->filteredEntries().empty());
    ASSERT_TRUE(picker->handleEditCommand(AppMenuPickerModel::EditCommand::insertNewline, false));
    ASSERT_TRUE(picked);
    // The rule is built from what the picker delivered, the application's identifier and name and
    // the entry's menu path, so a wrong value in any of them would show up when the stroke is
    // drawn.
    const auto app = *picker->selectedApp();
    const auto action = ActionModel::menuBarItem(MenuBarCommandAction::make(app.bundleIdentifier, app.appName, picked->menuPath));
    // Stored before fenro starts, so the rule is there when it loads its settings.
    store(configWithProfile(app.bundleIdentifier, {testing::strokeRule("D", action)}));
    UIElementInspector::allowLiveAccessInTestProcess(false);

    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
    ASSERT_GT(fenro.pid(), 0);
    // A stroke drawn before fenro listens would go unnoticed, so the log line is awaited first.
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    drawDown();
    // The proof is the fixture's own output, not fenro's log: the command really ran in the
    // application.
    EXPECT_TRUE(X11TestSession::waitForLine(fixture, [](const std::string& l) { return l == "action new"; }, 5s))
        << "the stroke runs the picked File › New\n" << fenro.log();
}

TEST_F(MenuPickerOnXvfbTest, TheShortcutsFilterListsTheCommandsOfAnApplicationWhoseExportedMenusNameNoAccelerators) {
    if (std::system("command -v mousepad >/dev/null 2>&1") != 0) GTEST_SKIP() << "mousepad is not installed (scripts/setup --tests)";
    // Mousepad exports its menus without accelerators; its items on the accessibility bus carry them.
    const auto mousepad = bus->launchApplication({"mousepad"});
    ASSERT_NE(mousepad.window, 0u);
    AppMenuPickerModel::Options o;
    o.operations = operations;
    auto picker = AppMenuPickerModel::create(std::move(o));
    const auto offered = std::find_if(picker->appOptions().begin(), picker->appOptions().end(), [&](const auto& option) {
        return option.isRunning && option.appName.find("ousepad") != std::string::npos;
    });
    ASSERT_NE(offered, picker->appOptions().end()) << picker->appOptions().size() << " applications offered";
    picker->selectAppOption(int(offered - picker->appOptions().begin()));
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return picker->viewState().kind != AppMenuLoadKind::loading; }, 15));
    ASSERT_EQ(picker->viewState().kind, AppMenuLoadKind::loaded);
    picker->selectFilterScope(AppMenuFullCatalog::FilterScope::withShortcut);
    std::vector<std::string> listed;
    for (const auto& entry : picker->filteredEntries()) listed.push_back(entry.breadcrumbDisplay());
    // Compares whole paths, so Search › Find in the list doesn't count as Search.
    const auto has = [&](const std::string& path) { return std::ranges::find(listed, path) != listed.end(); };
    EXPECT_TRUE(has("Search › Find")) << ::testing::PrintToString(listed);
    EXPECT_TRUE(has("File › New")) << ::testing::PrintToString(listed);
    EXPECT_FALSE(has("Search")) << "a menu's title is no command";
}

TEST_F(MenuPickerOnXvfbTest, TheBatchSheetBindsThreeCommandsInOneWrite) {
    AppMenuPickerModel::Options po;
    po.operations = operations;
    // The picker is a temporary that dies with this statement; apps is a copy of its list and
    // outlives it.
    const auto apps = AppMenuPickerModel::create(std::move(po))->appOptions();
    const auto offered = std::find_if(apps.begin(), apps.end(), [&](const auto& option) {
        return option.isRunning && (option.appName.find("ixture") != std::string::npos || option.appName.find("Editor") != std::string::npos);
    });
    ASSERT_NE(offered, apps.end());
    const std::string bundle = offered->bundleIdentifier;
    // The provider and the commit callback below both capture this object by reference: the sheet
    // reads it, and a commit changes it in place.
    AppConfig config = configWithProfile(bundle, {});
    int writes = 0;
    std::vector<GestureRule> committed;
    AppMenuBatchBindModel::Options o;
    o.targetBundleId = bundle;
    o.targetAppName = "Editor";
    o.currentConfigProvider = [&] { return config; };
    o.onCommitRules = [&](const std::vector<GestureRule>& rules, AppMenuBatchBindModel::CommitCompletion done) {
        committed = rules;
        const UUID profileID = config.profiles[1].id;
        // A rejected import returns before the counter and the store, so writes counts accepted
        // commits alone.
        if (auto error = app::ConfigurationRuleEdits::importRules(rules, profileID, config.profiles[1].rules, config)) {
            return done(app::ConfigurationCommitResult::rejected(*error));
        }
        ++writes;
        store(config);
        done(app::ConfigurationCommitResult::saved());
    };
    int dismissed = 0;
    o.onDismiss = [&] { ++dismissed; };
    o.operations = operations;
    // An empty map keeps personal usage out of the ranking.
    o.personalBoostProvider = [](const std::string&) { return app::PersonalBoostMap{}; };
    auto sheet = AppMenuBatchBindModel::create(std::move(o));
    sheet->presented();
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return sheet->viewState().kind != AppMenuLoadKind::loading; }, 15));
    ASSERT_EQ(sheet->viewState().kind, AppMenuLoadKind::loaded);
    // Quit is read but never recommended.
    for (const auto& id : sheet->selectedOrderedIDs()) {
        const auto& c = *std::find_if(sheet->allRankedCandidates().begin(), sheet->allRankedCandidates().end(),
                                      [&](const auto& r) { return r.entry.entryID == id; });
        EXPECT_NE(c.entry.title, "Quit");
    }
    // Three commands ticked by hand; Reload pinned to the downward stroke.
    sheet->clearSelection();
    // Entry IDs are known only after the load, so Reload's is picked up while its path is being
    // ticked; if the path were absent, the string would stay empty and the assertion below would
    // stop the test.
    std::string reloadID;
    for (const auto& c : sheet->allRankedCandidates()) {
        const auto path = c.entry.breadcrumbDisplay();
        if (path == "File › New" || path == "View › Show Grid" || path == "View › Reload") sheet->setEntrySelected(true, c.entry.entryID);
        if (path == "View › Reload") reloadID = c.entry.entryID;
    }
    ASSERT_FALSE(reloadID.empty());
    // D is the stroke that drawDown makes, so of the three bound commands Reload is the one to run
    // later.
    sheet->setCustomPattern("D", reloadID);
    ASSERT_EQ(sheet->readyCount(), 3u);
    sheet->commit();
    // No loop runs between commit and these checks, so the import, the write and the dismissal
    // must all finish inside the call. One write with three rules shows that the commands were
    // saved together, not one by one.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(committed.size(), 3u);
    EXPECT_EQ(config.profiles[1].rules.size(), 3u);
    EXPECT_EQ(dismissed, 1);
    UIElementInspector::allowLiveAccessInTestProcess(false);

    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
    ASSERT_GT(fenro.pid(), 0);
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    drawDown();
    // Reload's line, and not New's, shows that the pinned stroke stayed with its own entry through
    // the import and the database.
    EXPECT_TRUE(X11TestSession::waitForLine(fixture, [](const std::string& l) { return l == "action reload"; }, 5s))
        << "the stroke runs the batch-bound Reload\n" << fenro.log();
}

} // namespace
} // namespace morvane
