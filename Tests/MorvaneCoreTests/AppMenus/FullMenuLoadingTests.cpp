// Loading an application's full menu for the picker: live, from memory, from the offline
// snapshot, or the reason there is none; and the walk of a virtual application's menu bar.
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Kind = FullMenuLoadOutcome::Kind;
// Each load takes its time as an argument, so the ages these tests check are exact offsets from
// this value and nobody has to wait for a cache to grow old.
constexpr double now = 1'800'000'000;

// The helper's environment reads these fields through a captured `this`, so changing a field
// between two loads changes what the next one meets. For the same reason a Loader has to stay at
// the address where it was built.
struct Loader {
    std::optional<RunningMenuHostInfo> host = RunningMenuHostInfo{41, "com.example.editor", "Editor", "3.1"};
    bool permitted = true;
    bool ignored = false;
    // Counts the calls of the fetcher. An answer from memory and a fresh read both report
    // Kind::live, so this count is what tells them apart.
    int reads = 0;
    std::string layout = "us";
    std::vector<AppMenuItemEntry> entries{AppMenuItemEntry::make("com.example.editor", "Editor", {"File", "Save"}, "Save",
                                                                 CanonicalShortcutKey(1, 1), std::nullopt, true)};
    std::shared_ptr<AppMenuSnapshotStore> store;
    std::shared_ptr<AppMenuShortcutHelper> helper;

    // The name becomes a directory of its own, which keeps the snapshots of two Loaders apart even
    // within one test.
    explicit Loader(const std::string& name) {
        store = AppMenuSnapshotStore::create(RuntimeStorage::testDirectory() / name / "settings.sqlite3");
        AppMenuShortcutHelper::Environment env;
        // The identifier asked for is ignored: whatever the bundle, `host` answers, and resetting
        // it stands for an application that is not running.
        env.runningHostResolver = [this](const std::string&) { return host; };
        env.axPermissionChecker = [this] { return permitted; };
        env.fullCatalogFetcher = [this](auto...) {
            ++reads;
            return entries;
        };
        env.ignoredAppChecker = [this](auto, auto, auto) { return ignored; };
        env.layoutIdentifier = [this] { return layout; };
        env.snapshotStore = store;
        helper = AppMenuShortcutHelper::create(std::move(env));
    }
    // Emptying the store after each load leaves memory as the only source besides a new read,
    // which the read counts depend on. Tests that need the saved snapshot call the helper directly
    // instead.
    FullMenuLoadOutcome load(double at = now, bool force = false, std::string bundle = "com.example.editor") {
        auto outcome = helper->fetchFullMenuCatalog(bundle, "Hint", force, at);
        store->clearAll(); // the asynchronous save lands before this, on the store's queue
        return outcome;
    }
};

TEST(FullMenuLoadingTest, OutcomesAndTheirReasons) {
    Loader l("outcomes");
    // The identifier is trimmed to "*", which names no single application, and the blank hint
    // gives way to it, so the outcome carries "*" both as identifier and as name.
    EXPECT_EQ(l.helper->fetchFullMenuCatalog(" * ", "  ", false, now), (FullMenuLoadOutcome{Kind::empty, std::nullopt, "*", "*"}));
    EXPECT_EQ(l.helper->fetchFullMenuCatalog("  ", "Hint", false, now).kind, Kind::empty);

    // While the application runs, the name and version come from its host record: "Editor" appears
    // in the catalog, not the "Hint" passed here.
    const auto live = l.helper->fetchFullMenuCatalog("com.example.editor", "Hint", false, now);
    ASSERT_EQ(live.kind, Kind::live);
    EXPECT_EQ(live.catalog->appName, "Editor");
    EXPECT_EQ(live.catalog->appVersion, "3.1");
    EXPECT_FALSE(live.catalog->isFromOfflineSnapshot);

    // Not running, no trust, nothing read: the snapshot saved by the live load answers.
    Loader offline("offline-source");
    offline.store = l.store;
    l.host.reset();
    // The load is forced because it happens at the same instant as the live one, whose catalog is
    // still fresh in memory.
    auto fromSnapshot = l.helper->fetchFullMenuCatalog("com.example.editor", "Hint", true, now);
    EXPECT_EQ(fromSnapshot.kind, Kind::offlineSnapshot);
    EXPECT_TRUE(fromSnapshot.catalog->isFromOfflineSnapshot);
    // The reason for a failed load shows only once no snapshot can answer, so the store is emptied
    // before the reasons are checked. With no host to ask, the outcome is named by the hint.
    l.store->clearAll();
    EXPECT_EQ(l.helper->fetchFullMenuCatalog("com.example.editor", "Hint", true, now),
              (FullMenuLoadOutcome{Kind::appNotRunning, std::nullopt, "com.example.editor", "Hint"}));
    // With the host back, "not running" no longer applies and the missing permission becomes the
    // reason.
    l.host = RunningMenuHostInfo{41, "com.example.editor", "Editor", ""};
    l.permitted = false;
    EXPECT_EQ(l.helper->fetchFullMenuCatalog("com.example.editor", "Hint", true, now).kind, Kind::permissionDenied);
    l.permitted = true;
    l.entries.clear();
    // Nothing was saved since the store was emptied, so a read without entries ends as empty. The
    // name is the host's "Editor" again, since a host was found.
    EXPECT_EQ(l.helper->fetchFullMenuCatalog("com.example.editor", "Hint", true, now),
              (FullMenuLoadOutcome{Kind::empty, std::nullopt, "com.example.editor", "Editor"}));
}

TEST(FullMenuLoadingTest, MemoryAnswersSixtySecondsUnderOneLayoutAndExcludedAppsAreNotSaved) {
    Loader l("memory");
    EXPECT_EQ(l.load().kind, Kind::live);
    // 59.9 s after the first read memory still answers, and the count stays at 1.
    EXPECT_EQ(l.load(now + 59.9).kind, Kind::live);
    EXPECT_EQ(l.reads, 1);
    // The limit itself is already too old: at exactly 60 s the menu is read again, and the sixty
    // seconds start anew from here.
    EXPECT_EQ(l.load(now + 60).kind, Kind::live);
    EXPECT_EQ(l.reads, 2);
    // The catalog in memory is only 1 s old, so the third read is due to the force flag alone.
    l.load(now + 61, true);
    EXPECT_EQ(l.reads, 3);
    l.layout = "fr";
    // Again only 1 s has passed, but the catalog was read under "us". Its key codes belong to that
    // layout, so it may not answer under "fr".
    l.load(now + 62);
    EXPECT_EQ(l.reads, 4);

    Loader excluded("excluded");
    excluded.ignored = true;
    EXPECT_EQ(excluded.helper->fetchFullMenuCatalog("com.example.editor", "", false, now).kind, Kind::live);
    // Saving is asynchronous, so the queue is drained first; otherwise a missing snapshot could
    // just mean that the save had not happened yet.
    excluded.helper->drain();
    EXPECT_FALSE(excluded.store->loadSnapshot("com.example.editor", now));
}

// Walks the menu bar of a virtual application through the accessibility reader. The snapshot
// cache, the live access switch and the installed platform are shared by the whole process, so
// SetUp puts them in a known state and TearDown turns access off and uninstalls the desktop before
// the base class finishes.
class FullMenuWalkTest : public morvane::testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        MainThreadUISnapshotCache::shared().reset();
        UIElementInspector::allowLiveAccessInTestProcess(true);
        desktop = platform::VirtualDesktop::create(500);
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        desktop->virtualPermissions()->grantAll();
        browser = desktop->addApplication({.bundleIdentifier = "org.example.browser", .name = "Browser", .launchDate = 10});
        desktop->install();
    }
    void TearDown() override {
        UIElementInspector::allowLiveAccessInTestProcess(false);
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop;
    platform::ProcessID browser = 0;
};

TEST_F(FullMenuWalkTest, EveryCommandDepthFirstWithoutSystemAndRecentMenus) {
    using Spec = platform::AccessibilityNodeSpec;
    std::vector<Spec> many;
    // Fifty children, ten more than the walk takes from a submenu here, each with a shortcut so
    // that none drops out for lack of one.
    for (int i = 0; i < 50; ++i) many.push_back(Spec::menuItem("Site " + std::to_string(i), "k"));
    // Apple and Services are left out as whole menus, and Open Recent as a submenu, while Share
    // beside it is entered. Print is built disabled to show that such items are still listed.
    desktop->virtualAccessibility()->setMenuBar(
        browser, {Spec::menuBarMenu("Apple", {Spec::menuItem("About This Computer")}),
                  Spec::menuBarMenu("File", {Spec::menuItem("New Tab", "t"), Spec::submenu("Open Recent", {Spec::menuItem("Notes")}),
                                             Spec::submenu("Share", {Spec::menuItem("Email Link")}), Spec::menuItem("Print", "p", 0, false)}),
                  Spec::menuBarMenu("Services", {Spec::menuItem("Capture")}),
                  Spec::menuBarMenu("Bookmarks", {Spec::menuItem("Bookmark This Tab", "d"), Spec::submenu("Favourites", many)})});
    const auto entries = AppMenuShortcutHelper::readFullMenuEntries(browser, "org.example.browser", "Browser");
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(e.breadcrumbDisplay());
    // Stops the test before the iterator range below and the indexed entries further down could
    // run past the end.
    ASSERT_GE(paths.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 4),
              (std::vector<std::string>{"File › New Tab", "File › Share › Email Link", "File › Print", "Bookmarks › Bookmark This Tab"}));
    // Under a bookmarks menu a submenu gives its first 40 children only (items without a shortcut
    // there are history or bookmark entries, not commands).
    EXPECT_EQ(paths.size(), 4u + 40u);
    // The entries stand in the order of the paths, so index 2 is "File › Print", the disabled
    // item.
    EXPECT_FALSE(entries[2].isEnabled);
    EXPECT_EQ(entries[0].shortcutKey, CanonicalShortcutKey(17, 1));
    // The identifier is matched without regard to case: the application was added in lower case.
    EXPECT_EQ(AppMenuShortcutHelper::resolveRunningHost("ORG.EXAMPLE.BROWSER", "x")->pid, browser);
}

TEST_F(FullMenuWalkTest, ASlowApplicationIsReadWithinTheBudget) {
    using Spec = platform::AccessibilityNodeSpec;
    std::vector<Spec> items;
    // At even one message of 10 ms per item, 200 items take 2 s, far beyond the 0.6 s budget, so
    // the walk has to stop partway.
    for (int i = 0; i < 200; ++i) items.push_back(Spec::menuItem("Command " + std::to_string(i), "k"));
    auto ax = desktop->virtualAccessibility();
    ax->setMenuBar(browser, {Spec::menuBarMenu("Edit", items)});
    ax->setApplicationBehavior(browser, {.latency = 0.01}); // every message takes 10 ms
    const double start = monotonicNowSeconds();
    const auto entries = AppMenuShortcutHelper::readFullMenuEntries(browser, "org.example.browser", "Browser");
    const double elapsed = monotonicNowSeconds() - start;
    EXPECT_LT(elapsed, 0.6 + 0.2); // the budget, and the calls in flight when it ran out
    EXPECT_GT(entries.size(), 0u);
    EXPECT_LT(entries.size(), 200u); // what was read by then is the answer
}

} // namespace
} // namespace morvane
