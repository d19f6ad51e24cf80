// The catalog cache of the frontmost applications: freshness (60 s with commands, 3 s without,
// one layout), one background read per host, reads overtaken by a switch, a quit or a layout
// change not kept, and the lookups answered from it.
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualKeyboardLayout.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace morvane {
namespace {

constexpr platform::ProcessID editor = 41, other = 77;

struct Harness {
    std::atomic<double> clock{1000};
    std::atomic<int> reads{0};
    std::string layout = "us";
    std::vector<AppMenuCommand> commands{AppMenuCommand::make("com.example.editor", "Editor", "", {"File", "Close Window"},
                                                              "Close Window", CanonicalShortcutKey(13, 1), std::nullopt, true, "us")};
    std::function<void()> duringRead;
    std::shared_ptr<AppMenuShortcutHelper> helper;

    Harness() {
        AppMenuShortcutHelper::Environment env;
        env.catalogFetcher = [this](platform::ProcessID, const std::string&, const std::string&, const std::string&, const std::string&) {
            ++reads;
            if (duringRead) duringRead();
            return commands;
        };
        env.ignoredAppChecker = [](auto bundle, auto, auto) { return bundle == std::optional<std::string>("com.example.ignored"); };
        env.layoutIdentifier = [this] { return layout; };
        env.now = [this] { return clock.load(); };
        env.resolveHost = [](platform::ProcessID pid, const std::optional<std::string>&) { return pid == 55 ? editor : pid; };
        helper = AppMenuShortcutHelper::create(std::move(env));
    }
    ~Harness() { helper->drain(); }
    void prefetch(platform::ProcessID pid = editor, std::string bundle = "com.example.editor") {
        helper->prefetchCatalogAsync(pid, bundle, "Editor", "");
        helper->drain();
    }
    bool cached(double at, platform::ProcessID pid = editor, std::optional<std::string> bundle = std::nullopt, bool host = false) {
        return helper->cachedCatalogIfFresh(pid, bundle, at, host) != nullptr;
    }
};

TEST(AppMenuShortcutHelperTest, CatalogsStayFreshSixtySecondsAndEmptyOnesThree) {
    Harness h;
    h.prefetch();
    EXPECT_EQ(h.reads, 1);
    EXPECT_TRUE(h.cached(1059.9));
    EXPECT_FALSE(h.cached(1060));
    h.prefetch(); // still fresh: nothing read
    EXPECT_EQ(h.reads, 1);
    EXPECT_EQ(h.helper->cachedMenuCommands(editor, std::nullopt, 1000).size(), 1u);

    Harness empty;
    empty.commands.clear();
    empty.prefetch();
    EXPECT_TRUE(empty.cached(1002.9));
    EXPECT_FALSE(empty.cached(1003));
    empty.clock = 1003;
    empty.prefetch(); // stale after 3 s: read again
    EXPECT_EQ(empty.reads, 2);
}

TEST(AppMenuShortcutHelperTest, ALayoutChangeMakesEveryCatalogStale) {
    Harness h;
    h.prefetch();
    h.layout = "fr";
    EXPECT_FALSE(h.cached(1001));
    h.prefetch();
    EXPECT_EQ(h.reads, 2);
    h.helper->invalidateAllCaches();
    EXPECT_FALSE(h.cached(1001));
}

TEST(AppMenuShortcutHelperTest, OneReadPerHostAndOvertakenReadsAreNotKept) {
    Harness h;
    h.helper->handleApplicationActivated(editor);
    // A second prefetch while the first is under way starts nothing.
    h.duringRead = [&] { h.helper->prefetchCatalogAsync(editor, "com.example.editor", "Editor", ""); };
    h.prefetch();
    EXPECT_EQ(h.reads, 1);
    EXPECT_TRUE(h.cached(1000));

    // Another application comes to the front mid-read: the answer is dropped, the host freed.
    h.helper->invalidateCache(editor, std::string("com.example.editor"));
    h.duringRead = [&] { h.helper->handleApplicationActivated(other); };
    h.prefetch();
    EXPECT_FALSE(h.cached(1000));
    h.duringRead = nullptr;
    h.helper->handleApplicationActivated(editor);
    h.prefetch();
    EXPECT_EQ(h.reads, 3);
    EXPECT_TRUE(h.cached(1000));

    // An ignored application is never read.
    h.prefetch(90, "com.example.ignored");
    EXPECT_EQ(h.reads, 3);
    EXPECT_FALSE(h.helper->loadCatalog(90, std::string("com.example.ignored")));
}

TEST(AppMenuShortcutHelperTest, HostsBundlesAndInvalidation) {
    Harness h;
    h.prefetch(55); // an agent whose menu host is the editor
    EXPECT_FALSE(h.cached(1000, 56));
    EXPECT_TRUE(h.cached(1000, 55));
    EXPECT_TRUE(h.cached(1000, editor));
    EXPECT_TRUE(h.cached(1000, 999, std::string("com.example.editor")));
    EXPECT_FALSE(h.cached(1000, editor, std::string("com.example.other")));

    h.helper->invalidateCache(editor, std::nullopt);
    EXPECT_FALSE(h.cached(1000, editor));
    EXPECT_TRUE(h.cached(1000, 55)); // still under the requested process id
    h.helper->invalidateCache(55, std::string("com.example.editor"));
    EXPECT_FALSE(h.cached(1000, 999, std::string("com.example.editor")));
}

TEST(AppMenuShortcutHelperTest, LookupsLoadOnceAndAnswerFromTheCatalog) {
    Harness h;
    EXPECT_EQ(h.helper->lookupCommandForTitle("   ", editor, std::nullopt), AppMenuLookupResult::none());
    EXPECT_EQ(h.reads, 0);
    const auto shortcut = h.helper->closeWindowShortcut(editor, std::nullopt);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->keyCode, 13);
    EXPECT_EQ(h.helper->lookupShortcutForTitle("close window", editor)->keyCode, 13);
    EXPECT_EQ(h.helper->lookupCommandByShortcut(CanonicalShortcutKey(13, 1), editor, std::nullopt).kind, AppMenuLookupResult::Kind::unique);
    EXPECT_EQ(h.reads, 1);
    EXPECT_FALSE(h.helper->closeTabShortcut(editor, std::nullopt));
}

// The helper over a desktop's own notices: the keyboard layout mapper's identifier recorded in
// every catalog, a switch of layouts dropping every catalog, a quit dropping that application's,
// an activation deciding which read may be kept; none of it once the helper is gone.
TEST(AppMenuShortcutHelperTest, TheDesktopsNoticesKeepTheCatalogsCurrent) {
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    const auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    const auto editorPid = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor"});
    const auto viewerPid = desktop->addApplication({.bundleIdentifier = "com.example.viewer", .name = "Viewer"});
    loop.runUntilIdle();

    std::atomic<int> reads{0};
    AppMenuShortcutHelper::Environment env;
    env.catalogFetcher = [&](platform::ProcessID, const std::string& bundle, const std::string&, const std::string&, const std::string& layout) {
        ++reads;
        return std::vector<AppMenuCommand>{AppMenuCommand::make(bundle, "App", "", {"File", "Close"}, "Close", CanonicalShortcutKey(13, 1),
                                                                std::nullopt, true, layout)};
    };
    env.ignoredAppChecker = [](auto, auto, auto) { return false; };
    env.now = [] { return 1000.0; };
    env.resolveHost = [](platform::ProcessID pid, const std::optional<std::string>&) { return pid; };
    auto helper = AppMenuShortcutHelper::create(std::move(env));
    const auto prefetch = [&](platform::ProcessID pid, const std::string& bundle) {
        helper->prefetchCatalogAsync(pid, bundle, "App", "");
        helper->drain();
        return helper->cachedCatalogIfFresh(pid, std::nullopt, 1000, false);
    };

    const auto first = prefetch(editorPid, "com.example.editor");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->keyboardLayoutID, "us");

    desktop->virtualKeyboardLayout()->selectLayout(platform::VirtualKeyboardLayout::french());
    loop.runUntilIdle();
    EXPECT_FALSE(helper->cachedCatalogIfFresh(editorPid, std::nullopt, 1000, false));
    const auto french = prefetch(editorPid, "com.example.editor");
    ASSERT_TRUE(french);
    EXPECT_EQ(french->keyboardLayoutID, "fr");
    EXPECT_EQ(reads, 2);

    // The viewer is in front: a read for the editor is answered nowhere.
    desktop->activateApplication(viewerPid);
    loop.runUntilIdle();
    helper->invalidateAllCaches();
    EXPECT_FALSE(prefetch(editorPid, "com.example.editor"));
    EXPECT_TRUE(prefetch(viewerPid, "com.example.viewer"));

    desktop->terminateApplication(viewerPid);
    loop.runUntilIdle();
    EXPECT_FALSE(helper->cachedCatalogIfFresh(viewerPid, std::string("com.example.viewer"), 1000, false));

    helper.reset();
    desktop->virtualKeyboardLayout()->selectLayout(platform::VirtualKeyboardLayout::us());
    desktop->activateApplication(editorPid);
    loop.runUntilIdle();
    platform::install({});
    loop.reset();
}

} // namespace
} // namespace morvane
