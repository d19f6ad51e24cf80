/*
 * Runs the window collector against a desktop held in memory and checks which windows it lists, in
 * what order, and where the selection starts. FakeEnvironment is plain data that a test edits
 * first; make() then copies it into the callbacks handed to collect(), so a later edit needs a new
 * make() to be seen. Windows reach the result by two routes, the accessibility answers and the
 * server rows, and much of what is checked is when a row may stand in for an answer.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Switcher/WindowCatalogCollector.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvane {
namespace {

using Space = WindowCatalogSpaceClassification;
namespace Collector = WindowCatalogCollector;

// The title differs from the "ax" default of axWindow(), so an expected title shows which source
// won. isOnScreen follows the space: a row for an inactive space is off screen.
WindowCatalogServerRow row(platform::WindowID id, platform::ProcessID pid, Space space = Space::activeSpace, double width = 400) {
    return {.windowID = id, .ownerPID = pid, .frame = {{10, 10}, {width, 300}}, .title = "server " + std::to_string(id),
            .ownerName = "owner", .isOnScreen = space == Space::activeSpace, .spaceClassification = space};
}

// The frame equals the default frame of row(), so both sources agree on a window's place unless a
// test moves one of them.
WindowCatalogAXWindow axWindow(platform::WindowID id, std::string title = "ax", std::string subrole = "AXStandardWindow") {
    return {.windowID = id, .title = std::move(title), .role = "AXWindow", .subrole = std::move(subrole), .frame = platform::Rect{{10, 10}, {400, 300}}};
}

WindowCatalogAppInfo app(platform::ProcessID pid, std::string name, bool hidden = false) {
    return {.pid = pid, .bundleIdentifier = "org.example." + name, .localizedName = name, .isHidden = hidden, .isSwitchable = true};
}

// A fake desktop: three applications, one answering late.
struct FakeEnvironment {
    // Idle (40) has neither a row nor an answer, which makes it the windowless application.
    std::vector<WindowCatalogAppInfo> apps{app(10, "Editor"), app(20, "Browser"), app(30, "Mail"), app(40, "Idle")};
    // 202 is on an inactive space and missing from Browser's answer, so it can only be listed
    // through its row.
    std::vector<WindowCatalogServerRow> rows{row(101, 10), row(102, 10), row(201, 20), row(202, 20, Space::inactiveSpaceOnly),
                                             row(301, 30)};
    std::map<platform::ProcessID, WindowCatalogAXQueryResult> answers{
        {10, {{axWindow(101, "main.cpp — Project"), axWindow(102, "notes")}, true}},
        {20, {{axWindow(201, "tab")}, true}},
        {30, {{axWindow(301, "inbox")}, true}},
    };
    std::optional<platform::ProcessID> front = 10;
    std::map<platform::ProcessID, double> delay;
    // Held by shared pointer because make() copies its captures: the query threads and the test
    // must count in the same two objects.
    std::shared_ptr<std::atomic<int>> inFlight = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> maxInFlight = std::make_shared<std::atomic<int>>(0);

    WindowCatalogEnvironment make() const {
        WindowCatalogEnvironment e;
        e.serverWindows = [rows = rows] { return rows; };
        e.runningApps = [apps = apps] { return apps; };
        e.frontmostPID = [front = front] { return front; };
        e.mouseLocation = [] { return platform::Point{50, 50}; };
        // Only x decides: below 1000 is display 1, from 1000 on display 2. The mouse at x 50 is
        // therefore on display 1.
        e.screenIDForPoint = [](platform::Point p) { return std::optional<platform::DisplayID>(p.x < 1000 ? 1 : 2); };
        e.screenIDForFrame = [](const platform::Rect& r) { return std::optional<platform::DisplayID>(r.origin.x < 1000 ? 1 : 2); };
        // The captures are copies, so a query still asleep after collect() has returned touches
        // nothing owned by the fake. The second argument is ignored: a slow application does not
        // cut itself short, and the collector has to stop waiting for it.
        e.axQuery = [answers = answers, delay = delay, inFlight = inFlight, maxInFlight = maxInFlight](platform::ProcessID pid, double) {
            const int now = ++*inFlight;
            int seen = *maxInFlight;
            // Raises the maximum without a lock. A failed exchange reloads seen, so with now 3 and
            // another thread storing 4 in between, the loop ends and 4 stays.
            while (now > seen && !maxInFlight->compare_exchange_weak(seen, now)) {
            }
            // The sleep comes before the decrement, so queries that overlap in time are counted
            // together.
            if (const auto d = delay.find(pid); d != delay.end()) std::this_thread::sleep_for(std::chrono::duration<double>(d->second));
            --*inFlight;
            const auto it = answers.find(pid);
            return it == answers.end() ? WindowCatalogAXQueryResult{} : it->second;
        };
        e.isRelatedProcess = [](platform::ProcessID a, platform::ProcessID b) { return a == b; };
        e.ownPID = 1;
        return e;
    }
};

std::vector<std::string> ids(const Collector::CollectionResult& r) {
    std::vector<std::string> out;
    for (const auto& item : r.items) out.push_back(item.id());
    return out;
}

TEST(SwitcherCatalog, OrdersByRecencyAndSupplementsOtherSpaces) {
    FakeEnvironment fake;
    auto tracker = WindowMRUTracker::make(1);
    // The order of these two calls matters: 102 is recorded last and so ranks ahead of 301. 101,
    // 201 and 202 stay unranked.
    tracker->recordFocused(30, 301);
    tracker->recordFocused(10, 102);
    WindowSwitcherConfig config;
    config.showWindowlessApps = true;
    const auto r = Collector::collect(config, WindowSwitcherScope::allWindows, std::nullopt, *tracker, fake.make(), 0.1, 0.18);
    // Ranked windows by rank; a ranked and an unranked window by their applications' recency
    // (Editor's unranked window before Mail's ranked one); unranked Browser by z-order; then the
    // windowless application.
    EXPECT_EQ(ids(r), (std::vector<std::string>{"10:102", "10:101", "30:301", "20:201", "20:202", "40:0"}));
    EXPECT_EQ(r.cgSupplementedWindowIDs, (std::unordered_set<platform::WindowID>{202}));
    // Index 4 is 202, known only from its row: its title is the server's, and with no
    // accessibility answer its minimized state cannot be verified.
    const auto& other = r.items[4];
    EXPECT_TRUE(other.isOnInactiveSpace);
    EXPECT_FALSE(other.hasVerifiedMinimizedState);
    EXPECT_EQ(other.title, "server 202");
    EXPECT_EQ(r.items[5].title, LocalizationManager::shared().tr("switcher.no_open_windows"));
    EXPECT_EQ(r.initialSelectionIndex, 1) << "the front application's window is first: start on the next";
}

TEST(SwitcherCatalog, ScopeHiddenMinimizedAndDisplayFilters) {
    FakeEnvironment fake;
    auto tracker = WindowMRUTracker::make(1);
    WindowSwitcherConfig config;
    auto sameApp = Collector::collect(config, WindowSwitcherScope::activeAppWindows, std::nullopt, *tracker, fake.make(), 0.1, 0.18);
    EXPECT_EQ(ids(sameApp), (std::vector<std::string>{"10:101", "10:102"}));
    // With no front application the active-application scope has nothing to match: the list is
    // empty and the selection is -1, not 0.
    fake.front.reset();
    const auto none = Collector::collect(config, WindowSwitcherScope::activeAppWindows, std::nullopt, *tracker, fake.make(), 0.1, 0.18);
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.initialSelectionIndex, -1);

    FakeEnvironment hidden;
    hidden.apps[2].isHidden = true;
    hidden.answers[10].windows[1].isMinimized = true;
    hidden.answers[10].windows[1].frame.reset();
    // Index 1 is the row of 102, so that window is now known from Editor's answer alone.
    hidden.rows.erase(hidden.rows.begin() + 1); // a minimized window without a row or a frame
    config.includeHiddenAppWindows = false;
    config.includeMinimizedWindows = true;
    auto r = Collector::collect(config, WindowSwitcherScope::allWindows, std::nullopt, *tracker, hidden.make(), 0.1, 0.18);
    EXPECT_EQ(ids(r), (std::vector<std::string>{"10:101", "20:201", "20:202", "10:102"})) << "Mail hidden; the minimized last";
    config.includeMinimizedWindows = false;
    r = Collector::collect(config, WindowSwitcherScope::allWindows, std::nullopt, *tracker, hidden.make(), 0.1, 0.18);
    EXPECT_EQ(ids(r), (std::vector<std::string>{"10:101", "20:201", "20:202"}));

    FakeEnvironment displays;
    // Index 3 is 202. Its row moves to display 2, while 203 below has no row and is placed there
    // by its accessibility frame, so the filter is tried on both sources.
    displays.rows[3].frame.origin.x = 1500;
    displays.answers[20].windows.push_back(axWindow(203));
    displays.answers[20].windows.back().frame->origin.x = 1500;
    // Back to the defaults, so the hidden and minimized settings from above do not affect the
    // display filter.
    config = {};
    config.screenFilter = WindowSwitcherScreenFilter::cursorScreen;
    r = Collector::collect(config, WindowSwitcherScope::allWindows, std::nullopt, *tracker, displays.make(), 0.1, 0.18);
    EXPECT_EQ(ids(r), (std::vector<std::string>{"10:101", "10:102", "20:201", "30:301"}));
}

TEST(SwitcherCatalog, DialogsSheetsAndNarrowSupplements) {
    FakeEnvironment fake;
    // The reference stays valid while answers[30] is edited below, since std::map does not move
    // its elements.
    auto& editor = fake.answers[10].windows;
    editor.push_back(axWindow(103, "dialog", "AXSystemDialog"));
    editor.back().isMainSettable = false;
    editor.push_back(axWindow(104, "sheet"));
    editor.back().role = "AXSheet";
    editor.push_back(axWindow(105, "popover", "AXPopover"));
    // 103 also gets a row: a window dropped from the accessibility answer must not return as a
    // supplement.
    fake.rows.push_back(row(103, 10));
    // Off the active space like 202, but 50 wide instead of 400, so width is what keeps it out.
    fake.rows.push_back(row(401, 20, Space::inactiveSpaceOnly, 50));
    // An empty answer that is not authoritative does not mean "no windows": 301 has to come from
    // its row.
    fake.answers[30].isAuthoritativeOnActiveSpace = false;
    fake.answers[30].windows.clear();
    auto tracker = WindowMRUTracker::make(1);
    const auto r = Collector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, fake.make(), 0.1, 0.18);
    EXPECT_EQ(ids(r), (std::vector<std::string>{"10:101", "10:102", "20:201", "20:202", "30:301"}))
        << "the dropped dialog is not added back, the narrow one is not supplemented, the unanswered Mail is";
    EXPECT_TRUE(r.cgSupplementedWindowIDs.contains(301));
}

TEST(SwitcherCatalog, BudgetsBoundTheWaitAndTheParallelQueries) {
    FakeEnvironment fake;
    // Twenty applications at 0.03 s each would take 0.6 s one after another, more than the 0.5 s
    // allowed below, so the queries have to overlap.
    for (platform::ProcessID pid = 50; pid < 70; ++pid) {
        fake.apps.push_back(app(pid, "App" + std::to_string(pid)));
        fake.answers[pid] = {{axWindow(static_cast<platform::WindowID>(pid * 10))}, true};
        fake.rows.push_back(row(static_cast<platform::WindowID>(pid * 10), pid));
        fake.delay[pid] = 0.03;
    }
    fake.delay[30] = 1.0; // never answers in time
    auto tracker = WindowMRUTracker::make(1);
    const auto start = std::chrono::steady_clock::now();
    const auto r = Collector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, fake.make(), 0.1, 0.18);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(elapsed, 0.5);
    EXPECT_LE(fake.maxInFlight->load(), 8);
    // The lower bound shows that queries really ran in parallel; the upper one alone would also
    // pass if they ran singly.
    EXPECT_GE(fake.maxInFlight->load(), 2);
    EXPECT_TRUE(r.cgSupplementedWindowIDs.contains(301)) << "the late application is listed from the window list";
    // Five windows of the basic desktop, 301 among them despite its late answer, plus one for each
    // added application. Idle is not listed, as windowless applications were not asked for.
    EXPECT_EQ(r.items.size(), 5u + 20u);
}

TEST(SwitcherCatalog, TitlesAndInitialSelection) {
    // Blank candidates are skipped and the chosen one is trimmed: the spaces and the missing title
    // are passed over, " Owner " becomes "Owner", and the bundle is not reached. With nothing
    // usable the title is "Window".
    EXPECT_EQ(Collector::resolveTitle("   ", std::nullopt, " Owner ", "bundle"), "Owner");
    EXPECT_EQ(Collector::resolveTitle(std::nullopt, "\n", std::nullopt, std::nullopt), "Window");
    const auto related = [](platform::ProcessID a, platform::ProcessID b) { return a == b; };
    std::vector<WindowSwitcherItem> items{{.windowID = 1, .pid = 5}, {.windowID = 2, .pid = 6}};
    // The selection skips the first item only if it belongs to the front application and there is
    // another to go to: front 5 gives 1, front 6 gives 0, a single item stays at 0, and an empty
    // list gives -1.
    EXPECT_EQ(Collector::suggestedInitialSelectionIndex(items, 5, related), 1);
    EXPECT_EQ(Collector::suggestedInitialSelectionIndex(items, 6, related), 0);
    EXPECT_EQ(Collector::suggestedInitialSelectionIndex({items[0]}, 5, related), 0);
    EXPECT_EQ(Collector::suggestedInitialSelectionIndex({}, 5, related), -1);
}

} // namespace
} // namespace morvane
