// Application menus on a desktop that reports accessibility off (org.a11y.Status IsEnabled false,
// as a default GNOME session does): the GTK fixture's menus are read and run through what it
// exports on the session bus (org.gtk.Menus / org.gtk.Actions), so the picker and the batch sheet
// list them and the real fenro runs a picked item from its stroke; what needs the accessibility
// bus says so instead of blaming the button.
#include "MorvaneApp/AppState/ClickTeachModel.hpp"
#include "MorvaneApp/AppState/Menus/AppMenuBatchBindModel.hpp"
#include "MorvaneApp/AppState/Menus/AppMenuPickerModel.hpp"
#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"
#include "MorvaneCore/AppMenus/MenuBarCommandExecutor.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/ApplicationIdentifier.hpp"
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

// Each test starts an X session with a private accessibility bus, launches the GTK fixture there
// and then turns accessibility off, so a menu read or command can succeed only through what the
// fixture exports on the session bus. SetUp installs the desktop services for the test process and
// wires one menu helper into the operations handed to the picker and batch models. Two tests go
// further: they save a configuration, start the real program on the same display and bus, draw a
// stroke and wait for the line the fixture prints. Live access in the test process is switched off
// before that program starts. TearDown undoes the process-wide state in reverse.
class MenusWithAccessibilityOffOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main loop and the snapshot cache are process-wide singletons, so what an earlier
        // test left in them is dropped before anything here uses them.
        platform::MainLoop::shared().reset();
        MainThreadUISnapshotCache::shared().reset();
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        bus = AtSpiTestSession::start(*x11);
        ASSERT_TRUE(bus);
        fixture = bus->launchFixture("Editor", 100, 100, 520, 320);
        ASSERT_NE(fixture.window, 0u);
        // The desktop switches accessibility off, as GNOME ships it.
        ASSERT_TRUE(bus->setEnabled(false));
        // Opened only after the switch to off, so the services installed next belong to a desktop
        // that already reports accessibility off; the assertion on unavailableReason stops the
        // test if they do not see it that way.
        auto services = platform::x11::openX11Desktop(x11->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        platform::install(*services);
        ASSERT_TRUE(platform::services()->accessibility->unavailableReason().has_value()) << "the session reports accessibility off";
        UIElementInspector::allowLiveAccessInTestProcess(true);
        AppMenuShortcutHelper::Environment env;
        env.snapshotStore = AppMenuSnapshotStore::create(home.path() / "snapshots.sqlite3");
        // Answers yes whatever the session reports, so the helper's permission check is not what
        // decides the outcome of a load.
        env.axPermissionChecker = [] { return true; };
        helper = AppMenuShortcutHelper::create(std::move(env));
        // Captures the fixture object and looks up helper at each call, so a model holding these
        // operations must not load after TearDown has reset helper. Models are locals of the test
        // bodies and are gone by then.
        operations.menuLoader = [this](const std::string& bundle, const std::string& name, bool force, std::function<void(FullMenuLoadOutcome)> done) {
            helper->fetchFullMenuCatalogAsync(bundle, name, force, std::move(done));
        };
        // Reports failure at once, before returning: no test here can start an application through
        // the models.
        operations.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
        operations.openAccessibilitySettings = [] {};
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp stopped it early, so helper may still be
        // null. Where it exists, it is drained before the services, the bus and the display it may
        // depend on are taken away.
        if (helper) helper->drain();
        helper.reset();
        UIElementInspector::allowLiveAccessInTestProcess(false);
        // The installed services were opened on x11's display, so they are replaced by empty ones
        // before that session ends. The bus was started on the same session and goes before it
        // too.
        platform::install({});
        bus.reset();
        x11.reset();
        platform::MainLoop::shared().reset();
    }
    // Writes to the settings path under home, the directory later passed to FenroProcess. It has
    // to be called before the process starts, so that the program finds these profiles when it
    // loads its settings.
    void store(const AppConfig& config) {
        const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    }
    void drawDown() {
        constexpr unsigned rightButton = 3;
        // The fixture was asked for at (100, 100) with size 520 by 320, so the whole stroke, from
        // y 160 to y 280 at x 300, lies inside it.
        x11->moveTo(300, 160);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(rightButton, true);
        x11->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            // Twenty steps of 6 pixels: i = 1 gives y 166, i = 10 gives 220 and i = 20 gives 280.
            // The multiplication comes before the integer division; 120 * (i / 20) would stay at 0
            // until the last step.
            x11->moveTo(300, 160 + 120 * i / 20);
            x11->sync();
        }
        std::this_thread::sleep_for(20ms);
        x11->button(rightButton, false);
        x11->sync();
    }
    // Finds the fixture as a user would, among the applications a fresh picker offers, and so
    // yields the identifier this desktop gives it. The first running match is returned; "ixture"
    // matches the name with either a capital or a small f. Callers must check for an empty result.
    std::optional<AppMenuPickerModel::AppOption> offeredFixture() {
        AppMenuPickerModel::Options o;
        o.operations = operations;
        const auto apps = AppMenuPickerModel::create(std::move(o))->appOptions();
        for (const auto& option : apps)
            if (option.isRunning && (option.appName.find("ixture") != std::string::npos || option.appName.find("Editor") != std::string::npos))
                return option;
        return std::nullopt;
    }
    // Keeps the order and any duplicates of the entries, as the callers only search the result.
    static std::vector<std::string> pathsOf(const std::vector<AppMenuItemEntry>& entries) {
        std::vector<std::string> paths;
        for (const auto& entry : entries) paths.push_back(entry.breadcrumbDisplay());
        return paths;
    }

    std::unique_ptr<X11TestSession> x11;
    std::unique_ptr<AtSpiTestSession> bus;
    X11TestSession::Client fixture;
    // Declared before helper and therefore destroyed after it, so the directory holding the
    // snapshot database outlives its user.
    testing::TemporaryDirectory home;
    std::shared_ptr<AppMenuShortcutHelper> helper;
    app::AppMenuDesktopOperations operations;
};

TEST_F(MenusWithAccessibilityOffOnXvfbTest, ThePickerListsTheExportedMenusAndThePickedItemRunsFromItsStroke) {
    const auto fixtureApp = offeredFixture();
    ASSERT_TRUE(fixtureApp);
    AppMenuPickerModel::Options o;
    o.operations = operations;
    o.preselectedApp = *fixtureApp;
    auto picker = AppMenuPickerModel::create(std::move(o));
    picker->viewDidAppear();
    // The load reports back through the main loop, so the loop has to be run here rather than the
    // thread put to sleep. Any state but loading ends the wait, failures included, which is why
    // the kind is checked separately.
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return picker->viewState().kind != AppMenuLoadKind::loading; }, 15))
        << "the read reports";
    ASSERT_EQ(picker->viewState().kind, AppMenuLoadKind::loaded) << "not the empty or the accessibility state";
    const auto paths = pathsOf(picker->filteredEntries());
    for (const std::string path : {"File › New", "File › Save As…", "View › Show Grid", "View › Reload"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;

    std::optional<AppMenuItemEntry> picked;
    for (const auto& entry : picker->filteredEntries())
        if (entry.breadcrumbDisplay() == "View › Reload") picked = entry;
    ASSERT_TRUE(picked);
    // Built from the picked entry's own menuPath and the offered identifier, so the stroke tests
    // what the picker delivered and not a path typed by hand.
    const auto action = ActionModel::menuBarItem(MenuBarCommandAction::make(fixtureApp->bundleIdentifier, fixtureApp->appName, picked->menuPath));
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    AppProfile editor;
    editor.id = UUID::random();
    editor.bundleIdentifier = fixtureApp->bundleIdentifier;
    editor.appName = "Editor";
    editor.rules = {testing::strokeRule("D", action)};
    // Replaces the factory profiles altogether: the global profile has no rules, so the D stroke
    // can only match the editor's.
    config.profiles = {global, editor};
    store(config);
    UIElementInspector::allowLiveAccessInTestProcess(false);

    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
    ASSERT_GT(fenro.pid(), 0);
    // A stroke drawn before the program listens would be missed, so the log line is awaited first.
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    drawDown();
    EXPECT_TRUE(X11TestSession::waitForLine(fixture, [](const std::string& l) { return l == "action reload"; }, 5s))
        << "the stroke runs the picked View › Reload\n" << fenro.log();
}

// A profile and a menu command written with another name the application's window carries (its GTK
// application id, where the desktop knows it by its WM_CLASS): the profile is in force and the
// command runs, rather than "The active app does not match this menu command's target app".
TEST_F(MenusWithAccessibilityOffOnXvfbTest, AMenuCommandWrittenWithAnotherNameOfTheWindowRunsInIt) {
    const auto fixtureApp = offeredFixture();
    ASSERT_TRUE(fixtureApp);
    const std::string otherName = "org.fenro.AccessibilityFixture";
    // Guards the premise: if both names were spelled alike, the test would pass without matching a
    // second name at all.
    ASSERT_FALSE(platform::identifiersSpelledAlike(fixtureApp->bundleIdentifier, otherName)) << "the desktop knows it by another name";
    const auto action = ActionModel::menuBarItem(MenuBarCommandAction::make(otherName, "Editor", {"View", "Reload"}));
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    AppProfile editor;
    editor.id = UUID::random();
    editor.bundleIdentifier = otherName;
    editor.appName = "Editor";
    editor.rules = {testing::strokeRule("D", action)};
    config.profiles = {global, editor};
    store(config);
    UIElementInspector::allowLiveAccessInTestProcess(false);

    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
    ASSERT_GT(fenro.pid(), 0);
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    drawDown();
    EXPECT_TRUE(X11TestSession::waitForLine(fixture, [](const std::string& l) { return l == "action reload"; }, 5s))
        << "the stroke runs View › Reload in the application its profile names\n" << fenro.log();
}

TEST_F(MenusWithAccessibilityOffOnXvfbTest, TheBatchSheetListsTheExportedMenuCommands) {
    const auto fixtureApp = offeredFixture();
    ASSERT_TRUE(fixtureApp);
    AppConfig config = AppConfig::makeFactoryDefault();
    AppMenuBatchBindModel::Options o;
    o.targetBundleId = fixtureApp->bundleIdentifier;
    o.targetAppName = "Editor";
    // Reads config by reference; it is declared before sheet and so outlives it.
    o.currentConfigProvider = [&] { return config; };
    // Reports every commit as saved without storing anything, since only the listing is tested.
    o.onCommitRules = [](const std::vector<GestureRule>&, AppMenuBatchBindModel::CommitCompletion done) {
        done(app::ConfigurationCommitResult::saved());
    };
    o.operations = operations;
    o.personalBoostProvider = [](const std::string&) { return app::PersonalBoostMap{}; };
    auto sheet = AppMenuBatchBindModel::create(std::move(o));
    sheet->presented();
    ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return sheet->viewState().kind != AppMenuLoadKind::loading; }, 15));
    ASSERT_EQ(sheet->viewState().kind, AppMenuLoadKind::loaded);
    std::vector<std::string> paths;
    for (const auto& c : sheet->allRankedCandidates()) paths.push_back(c.entry.breadcrumbDisplay());
    for (const std::string path : {"File › New", "View › Show Grid", "View › Reload"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
}

// A menu command runs through the exported menus; a button press, which has only the
// accessibility bus, says that accessibility is off rather than that the button is missing.
TEST_F(MenusWithAccessibilityOffOnXvfbTest, CommandsRunAndWhatNeedsTheAccessibilityBusSaysWhy) {
    const auto run = MenuBarCommandExecutor::execute(MenuBarCommandAction::make("*", "Editor", {"File", "New"}), fixture.pid, nullptr);
    // The result says only that the command was submitted; the fixture's printed line shows that
    // it ran.
    EXPECT_EQ(run, ActionExecutionResult::submitted());
    EXPECT_TRUE(X11TestSession::waitForLine(fixture, [](const std::string& l) { return l == "action new"; }, 3s));

    ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == fixture.window; }, 5s));
    UIElementAction press;
    const auto app = offeredFixture();
    ASSERT_TRUE(app);
    press.bundleIdentifier = app->bundleIdentifier;
    press.title = "Apply";
    press.role = "AXButton";
    const auto pressed = UIElementInspector::executePress(press, std::nullopt, nullptr);
    // Compares the whole result, message included, so a failure for another reason, such as a
    // button not found, does not pass.
    EXPECT_EQ(pressed, ActionExecutionResult::failed(L10n::tr("action.element.accessibility_off")));
}

// A click taught in the fixture's window reads only the window itself while accessibility is off.
// The card says a rule cannot click it and waits for keys, instead of promising a click that
// every stroke would then fail; recorded keys are taken as ever.
TEST_F(MenusWithAccessibilityOffOnXvfbTest, AClickTaughtWhileAccessibilityIsOffAsksForKeysInsteadOfPromisingAClick) {
    ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == fixture.window; }, 5s));
    const auto taught = UIElementInspector::inspect({330, 300}, std::nullopt, std::nullopt);
    ASSERT_TRUE(taught) << "the window under the click is read";
    EXPECT_TRUE(taught->pressUnreadable);
    // A null pointer means the resolved action is of some other kind than an element press.
    EXPECT_EQ(taught->resolvedAction(taught->defaultName()).as<ActionModel::UIElementPress>(), nullptr) << taught->title;

    AppConfig config;
    config.profiles = {AppProfile{UUID::random(), "Global", "*", {}, true}};
    app::ClickTeachModel::Environment environment;
    environment.readConfiguration = [&] { return config; };
    app::ClickTeachModel card(environment);
    card.presentBind(*taught);
    std::vector<platform::Point> points{{200, 100}};
    // Adds eight points 12 apart, from y 112 to y 196 at x 200: a straight stroke down. With a
    // stroke present, the save that stays disabled below is waiting for the action, not for a
    // drawing.
    for (int i = 1; i <= 8; ++i) points.push_back({200, 100.0 + 12 * i});
    card.strokeUpdated(points);
    EXPECT_EQ(card.header().actionHint, L10n::tr("click_teach.bind.accessibility_off"));
    EXPECT_FALSE(card.bindState().saveEnabled);
    EXPECT_EQ(card.bindState().saveWaitsFor, L10n::tr("click_teach.waits_for_accessibility"));
    card.shortcutChanged(ShortcutAction{{KeyModifier::control}, 39, "S"});
    EXPECT_TRUE(card.bindState().saveEnabled) << "recorded keys are bound";
}

} // namespace
} // namespace morvane
