// The app-menu picker without its views: which applications it offers, the first selection, loads
// that report late, the state table, the launch and permission recoveries, the filter and the
// search field's keys.
#include "MorvaneApp/AppState/Menus/AppMenuPickerModel.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using Option = AppMenuPickerModel::AppOption;
using Command = AppMenuPickerModel::EditCommand;

// Builds a catalog with one File menu entry per title. Entries at even positions get a shortcut,
// entries at odd positions get none, and i + 1 keeps the key codes distinct. For {"Open", "Close",
// "Save", "Export", "Print"} that leaves Close (1) and Export (3) without one, which the
// direct-only filter further down counts on, so inserting a title shifts which entries it finds.
AppMenuFullCatalog catalog(std::vector<std::string> titles) {
    std::vector<AppMenuItemEntry> entries;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        std::optional<CanonicalShortcutKey> key;
        if (i % 2 == 0) key = CanonicalShortcutKey{std::uint16_t(i + 1), 1};
        entries.push_back(AppMenuItemEntry::make("org.example.Editor", "Editor", {"File", titles[i]}, titles[i], key, std::nullopt, true));
    }
    return AppMenuFullCatalog::make("org.example.Editor", "Editor", "1", 0, false, std::move(entries));
}

// Stands in for everything the model calls outwards. Loads and launches are only recorded, with
// their completion callbacks, so a test decides when and in which order they report. The callbacks
// capture this, so a harness has to stay where it was constructed: a copy or a move would still
// write into the old object.
struct Harness {
    std::vector<std::pair<std::string, std::function<void(FullMenuLoadOutcome)>>> loads;
    std::vector<std::function<void(bool)>> launches;
    int accessibilityOpened = 0;
    std::vector<std::string> committed;
    int closes = 0;
    std::shared_ptr<AppMenuPickerModel> model;

    Harness(std::vector<Option> offered, std::optional<Option> preselected = std::nullopt, std::optional<Option> locked = std::nullopt) {
        AppMenuPickerModel::Options o;
        o.lockedTargetApp = std::move(locked);
        o.preselectedApp = std::move(preselected);
        // Captures the list by value, because the provider is kept by the model while the
        // parameter ends with the constructor.
        o.runningAppsProvider = [offered] { return offered; };
        // Nothing is answered here: the model stays in its loading state until a test calls
        // loads[i].second with an outcome.
        o.operations.menuLoader = [this](const std::string& id, const std::string&, bool, std::function<void(FullMenuLoadOutcome)> done) {
            loads.emplace_back(id, std::move(done));
        };
        o.operations.appLauncher = [this](const std::string&, std::function<void(bool)> done) { launches.push_back(std::move(done)); };
        o.operations.openAccessibilitySettings = [this] { ++accessibilityOpened; };
        model = AppMenuPickerModel::create(std::move(o));
        model->onSelectEntry = [this](const AppMenuItemEntry& e) { committed.push_back(e.title); };
        model->onClose = [this] { ++closes; };
    }
};

// Running applications come first, then configured ones that are not already listed. Each group is
// sorted by name without regard to case, and digits compare as numbers, so "app 9" comes before
// "App 10".
TEST(AppMenuPickerModel, OffersRunningAppsThenConfiguredOnesOncePerIdentifier) {
    auto app = [](int pid, std::optional<std::string> id, std::optional<std::string> name,
                  platform::ActivationPolicy policy = platform::ActivationPolicy::regular, bool terminated = false) {
        platform::RunningApplication a;
        a.pid = pid;
        a.bundleIdentifier = std::move(id);
        a.localizedName = std::move(name);
        a.activationPolicy = policy;
        a.isTerminated = terminated;
        return a;
    };
    AppMenuPickerModel::DiscoveryEnvironment env;
    // Most rows test one rule. Identifier 2 is trimmed and its blank name falls back to the
    // identifier; 3 is the same application in another case, so the earlier row wins. The program
    // itself (4), an accessory (5), a terminated process (6), one without an identifier (7) and
    // the shell (8) are left out.
    env.runningApplications = [&] {
        return std::vector<platform::RunningApplication>{
            app(1, "org.example.Zeta", "Zeta"), app(2, " org.example.editor ", "  "), app(3, "ORG.EXAMPLE.EDITOR", "Second"),
            app(4, "com.morvane.fenro", "Fenro"), app(5, "org.example.tray", "Tray", platform::ActivationPolicy::accessory),
            app(6, "org.example.gone", "Gone", platform::ActivationPolicy::regular, true), app(7, std::nullopt, "Nameless"),
            app(8, "shell.panel", "Panel"), app(9, "org.example.app10", "App 10"), app(10, "org.example.app9", "app 9")};
    };
    env.ownBundleIdentifier = "com.morvane.fenro";
    env.isSystemShell = [](const std::string& id) { return id == "shell.panel"; };
    // The tray application runs only as an accessory, so it is missing from the running group, yet
    // being installed lets its profile bring it back as not running.
    env.isInstalled = [](const std::string& id) { return id == "org.example.Installed" || id == "org.example.tray"; };
    // A stored snapshot is enough to offer an application that is not installed;
    // org.example.Missing has neither and is dropped.
    env.hasSnapshot = [](const std::string& id) { return id == "org.example.Snap"; };
    auto profile = [](std::string id, std::string name) {
        AppProfile p;
        p.bundleIdentifier = std::move(id);
        p.appName = std::move(name);
        return p;
    };
    const auto options = AppMenuPickerModel::discoverAvailableApps(
        {profile("*", "Global"), profile("org.example.zeta", "Zeta profile"), profile("org.example.Snap", "Snapshot"),
         profile("org.example.Missing", "Missing"), profile("org.example.tray", "Tray"), profile("org.example.Installed", "Installed")},
        env);
    // The "*" profile is no application and is absent, and the profile org.example.zeta adds
    // nothing because the running org.example.Zeta matches it without regard to case. The
    // configured three end up in name order, not in profile order.
    const std::vector<Option> expected = {{"org.example.app9", "app 9", true},     {"org.example.app10", "App 10", true},
                                          {"org.example.editor", "org.example.editor", true}, {"org.example.Zeta", "Zeta", true},
                                          {"org.example.Installed", "Installed", false}, {"org.example.Snap", "Snapshot", false},
                                          {"org.example.tray", "Tray", false}};
    EXPECT_EQ(options, expected);
}

TEST(AppMenuPickerModel, FirstSelectionPreselectionAndLock) {
    const std::vector<Option> listed = {{"org.example.A", "A", true}, {"org.example.B", "B", true}};
    // A preselected application that discovery did not find is put in front of the list and
    // selected, so the choice is not lost.
    Harness unlisted(listed, Option{"org.example.New", "New", false});
    EXPECT_EQ(unlisted.model->appOptions().front().bundleIdentifier, "org.example.New");
    EXPECT_EQ(unlisted.model->selectedAppIndex(), 0);
    // The match ignores case and keeps the discovered option: the name "B" and the running flag
    // win over the "b?" and false passed in.
    Harness otherCase(listed, Option{"ORG.EXAMPLE.B", "b?", false});
    EXPECT_EQ(otherCase.model->appOptions().size(), 2u);
    EXPECT_EQ(*otherCase.model->selectedApp(), listed[1]);
    // The wildcard stands for no single application, so the selection falls to the first listed
    // one.
    Harness wildcard(listed, Option{"*", "All", false});
    EXPECT_EQ(*wildcard.model->selectedApp(), listed[0]);
    Harness locked(listed, std::nullopt, Option{"org.example.L", "Locked", true});
    EXPECT_EQ(locked.model->appOptions(), (std::vector<Option>{{"org.example.L", "Locked", true}}));
    // A lock replaces the whole list with one option, so index 1 is out of range and the selection
    // must stay as it is.
    locked.model->selectAppOption(1);
    EXPECT_EQ(locked.model->selectedApp()->bundleIdentifier, "org.example.L");

    // Nothing to offer: the no-application state, without a load.
    Harness none({});
    none.model->viewDidAppear();
    EXPECT_TRUE(none.loads.empty());
    EXPECT_EQ(none.model->statePresentation().title, L10n::tr("menu_picker.state.no_app_selected"));
    // The generation counts started loads; zero confirms that appearing without a selection did
    // not begin one.
    EXPECT_EQ(none.model->loadGeneration(), 0u);
}

TEST(AppMenuPickerModel, OnlyTheNewestLoadIsShownAndMissingAccessShowsItsRecovery) {
    Harness h({{"org.example.A", "A", true}, {"org.example.B", "B", false}});
    h.model->viewDidAppear();
    // Appearing started the load for A, loads[0]; choosing B starts loads[1] while the first is
    // still pending.
    h.model->selectAppOption(1);
    ASSERT_EQ(h.loads.size(), 2u);
    // The answers arrive newest first. B's is shown, and A's late answer must be dropped, or the
    // list would show one application's menus under another's name.
    h.loads[1].second({FullMenuLoadOutcome::Kind::offlineSnapshot, catalog({"Snap"}), {}, {}});
    h.loads[0].second({FullMenuLoadOutcome::Kind::live, catalog({"Old"}), {}, {}});
    ASSERT_EQ(h.model->filteredEntries().size(), 1u);
    EXPECT_EQ(h.model->filteredEntries()[0].title, "Snap");
    EXPECT_TRUE(h.model->showsOfflineBanner());
    h.model->viewDidAppear(); // a later appearance loads nothing
    EXPECT_EQ(h.loads.size(), 2u);

    // Missing access: its recovery, not an empty list.
    h.model->refreshClicked();
    // The refresh started a load of its own, so back() is its callback; the earlier ones belong to
    // superseded loads.
    h.loads.back().second({FullMenuLoadOutcome::Kind::permissionDenied, std::nullopt, {}, {}});
    const auto p = h.model->statePresentation();
    EXPECT_FALSE(h.model->showsList());
    EXPECT_EQ(p.title, L10n::tr("menu_picker.state.ax_denied_title"));
    EXPECT_EQ(p.primaryTitle, L10n::tr("menu_picker.btn.open_ax_settings"));
    EXPECT_EQ(p.secondaryTitle, L10n::tr("settings.save.retry"));
    EXPECT_EQ(p.iconTint, AppMenuStatePresentation::Tint::orange);
    h.model->statePrimaryClicked();
    EXPECT_EQ(h.accessibilityOpened, 1);
    // Opening the settings grants nothing by itself, so the state stays until a retry reports
    // something else.
    EXPECT_EQ(h.model->viewState().kind, AppMenuLoadKind::permissionDenied);

    // Not running: launch, then a forced reload; a failed launch comes back to not running.
    h.model->refreshClicked();
    h.loads.back().second({FullMenuLoadOutcome::Kind::appNotRunning, std::nullopt, "org.example.B", "B"});
    h.model->statePrimaryClicked();
    // The state changes to loading at the click, before the launcher has reported.
    EXPECT_EQ(h.model->viewState().kind, AppMenuLoadKind::loading);
    ASSERT_EQ(h.launches.size(), 1u);
    h.launches[0](false);
    EXPECT_EQ(h.model->viewState().kind, AppMenuLoadKind::appNotRunning);
    EXPECT_EQ(h.model->viewState().bundleId, "org.example.B");
    const auto before = h.loads.size();
    h.model->statePrimaryClicked();
    h.launches[1](true);
    // Only a successful launch starts another load; the failed one above restored the state with
    // its identifier, so that the same button could launch again.
    EXPECT_EQ(h.loads.size(), before + 1);
    h.loads.back().second({FullMenuLoadOutcome::Kind::empty, std::nullopt, "org.example.B", "B"});
    EXPECT_EQ(h.model->statePresentation().title, L10n::tr("menu_picker.state.empty_menu_title", "B"));
}

TEST(AppMenuPickerModel, FilterKeysAndCommit) {
    Harness h({{"org.example.A", "A", true}});
    h.model->setSearchQuery("o"); // typed while loading: applied when the catalog arrives
    h.model->viewDidAppear();
    h.loads[0].second({FullMenuLoadOutcome::Kind::live, catalog({"Open", "Close", "Save", "Export", "Print"}), {}, {}});
    // Save and Print stay out although the application's name and identifier both contain an "o",
    // so those two are not searched. "Open" matching shows that case is ignored.
    EXPECT_EQ(h.model->filteredEntries().size(), 3u); // Open, Close, Export
    EXPECT_EQ(h.model->selectedRow(), 0);
    h.model->setSearchQuery("");
    h.model->selectFilterScope(AppMenuFullCatalog::FilterScope::directOnly);
    EXPECT_EQ(h.model->filteredEntries().size(), 2u); // Close, Export

    struct Case {
        int startRow;
        Command command;
        bool composing;
        bool handled;
        int row;
    };
    // The list has two rows here, 0 and 1. Without a selection (-1) either arrow goes to row 0,
    // and at both ends the key is handled but the row stays. While an input method is composing,
    // the arrow is not handled, so it can still move through the candidates.
    const std::vector<Case> cases = {{-1, Command::moveDown, false, true, 0}, {-1, Command::moveUp, false, true, 0},
                                     {0, Command::moveUp, false, true, 0},    {1, Command::moveDown, false, true, 1},
                                     {0, Command::moveDown, true, false, 0},  {0, Command::other, false, false, 0}};
    for (const auto& c : cases) {
        h.model->selectRow(c.startRow);
        EXPECT_EQ(h.model->handleEditCommand(c.command, c.composing), c.handled) << int(c.command) << " from " << c.startRow;
        EXPECT_EQ(h.model->selectedRow(), c.row) << int(c.command) << " from " << c.startRow;
    }
    // Row 5 does not exist: the commit reports false and neither selects an entry nor closes the
    // picker.
    EXPECT_FALSE(h.model->commitEntrySelection(5));
    EXPECT_EQ(h.closes, 0);
    h.model->selectRow(-1);
    EXPECT_TRUE(h.model->handleEditCommand(Command::insertNewline, false)); // no selection: the first row
    EXPECT_EQ(h.committed, (std::vector<std::string>{"Close"}));
    EXPECT_EQ(h.closes, 1);

    // With no rows left, Return and the down arrow are reported as unhandled, and the state text
    // names the missing match.
    h.model->setSearchQuery("nothing matches");
    EXPECT_FALSE(h.model->handleEditCommand(Command::insertNewline, false));
    EXPECT_FALSE(h.model->handleEditCommand(Command::moveDown, false));
    EXPECT_EQ(h.model->statePresentation().title, L10n::tr("menu_picker.state.no_match_title"));
}

} // namespace
} // namespace morvane::app
