/*
 * Builds the switcher's list by merging the window server's rows with the windows that
 * applications report over accessibility. The steps run in a fixed order because later ones read
 * the containers that earlier ones filled: applications, scope, server rows, candidates, answers,
 * target display, then three passes that append entries, and last the sort. Accessibility windows
 * go in first, server rows then add what the answers left out, and applications without windows
 * follow. Queries run on a shared pool while the caller waits, and workers touch only a separately
 * owned state block, so a timed-out collection returns with partial answers.
 */
#include "MorvaneCore/Switcher/WindowCatalogCollector.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace morvane::WindowCatalogCollector {

namespace {

using Space = WindowCatalogSpaceClassification;

// The pool is allocated once and never deleted, so a worker that outlasts its collection, or is
// still running at process exit, does not meet a destroyed pool. It is created with the same limit
// that caps the workers of one collection.
platform::GlobalPool& switcherCatalogQueue() {
    static auto* pool = new platform::GlobalPool("fenro.switcher.catalog", maxParallelQueries);
    return *pool;
}

const std::unordered_set<std::string>& catalogExcludedSubroles() {
    static const std::unordered_set<std::string> subroles{"AXDesktop", "AXPopover", "AXHelpTag", "AXTooltip", "AXMenu", "AXSheet"};
    return subroles;
}

// Upper bound for a row's layer, read from the window server as the modal panel level; 8 stands in
// when that service is absent.
std::int64_t highestAcceptedLevel() {
    const auto services = platform::services();
    return services->windowServer ? services->windowServer->windowLevel(platform::WindowLevelKey::modalPanel) : 8;
}

// Key for duplicate detection across the accessibility and server passes, so both must build it
// from the same pair: process 412 with window 77 gives "412:77".
std::string itemID(platform::ProcessID pid, platform::WindowID window) { return fmt::format("{}:{}", pid, window); }

// A looser test than the one in gatherServerRows: it ignores scope, hidden applications and
// whether the owner was kept. It answers only whether a process has a window worth counting, not
// whether that window gets listed.
bool isEligibleServerRow(const WindowCatalogServerRow& row, platform::ProcessID ownPID, std::int64_t maxLevel) {
    return row.windowID != 0 && row.ownerPID > 0 && row.ownerPID != ownPID && row.spaceClassification != Space::notOrderedIn &&
           row.layer >= 0 && row.layer <= maxLevel && row.alpha > 0.01 && row.frame.size.width >= 40 && row.frame.size.height >= 40;
}

// What the parallel queries share; the caller may stop reading it while late workers still write.
struct QueryState {
    // Guards every other field here; workers take it briefly and never hold it during a query.
    std::mutex lock;
    std::condition_variable done;
    // Next position in the process list to hand out. It runs past the end, since each worker that
    // finds no work left has still advanced it.
    std::size_t nextIndex = 0;
    // Workers that have not finished; the caller's wait ends when this reaches zero.
    int running = 0;
    // A process missing here has not answered, while an empty vector is an answer without windows.
    std::unordered_map<platform::ProcessID, std::vector<WindowCatalogAXWindow>> results;
    std::unordered_set<platform::ProcessID> authoritative;
};

} // namespace

// Rejects a system dialog only when the application also has a standard window to switch to. A
// dialog that is main, is focused or can be made main stays, as does one that is all its
// application has.
bool shouldExcludeAuxiliaryDialog(const WindowCatalogAXWindow& window, bool appHasStandardWindow) {
    return appHasStandardWindow && window.subrole == "AXSystemDialog" && !window.isMain && !window.isFocused &&
           window.isMainSettable == false;
}

// Picks the row to preselect: -1 for an empty list, otherwise 0 or 1. With rows owned by processes
// 500 and 300, frontmost 500 gives 1, so confirming at once leaves the current application's top
// row; frontmost 300 gives 0 because the first row is already somewhere else. A related process in
// the first row counts as the frontmost one.
std::int64_t suggestedInitialSelectionIndex(const std::vector<WindowSwitcherItem>& items, std::optional<platform::ProcessID> frontmostPID,
                                            const std::function<bool(platform::ProcessID, platform::ProcessID)>& isRelatedProcess) {
    if (items.empty()) return -1;
    if (items.size() == 1 || !frontmostPID || *frontmostPID < 1) return 0;
    const auto first = items.front().pid;
    return first == *frontmostPID || (isRelatedProcess && isRelatedProcess(first, *frontmostPID)) ? 1 : 0;
}

std::string resolveTitle(const std::optional<std::string>& a, const std::optional<std::string>& b, const std::optional<std::string>& c,
                         const std::optional<std::string>& d) {
    // Callers pass the texts from most to least specific: accessibility title, server title,
    // application name, bundle identifier. A title made only of blanks is passed over just like a
    // missing one.
    for (const auto* text : {&a, &b, &c, &d}) {
        if (!*text) continue;
        auto trimmed = UnicodeText::trimmed(**text);
        if (!trimmed.empty()) return trimmed;
    }
    return "Window";
}

bool precedes(const WindowSwitcherItem& a, const WindowSwitcherItem& b, const WindowMRUTracker& tracker) {
    // An application the tracker does not know gets the largest rank and so sorts behind those it
    // knows.
    const auto appRank = [&tracker](const WindowSwitcherItem& i) {
        return tracker.appRank(i.pid).value_or(std::numeric_limits<std::int64_t>::max());
    };
    // Rows with a window go ahead of rows that stand for an application without one, whatever
    // their recency.
    if (a.isWindowlessApp() != b.isWindowlessApp()) return !a.isWindowlessApp();
    if (a.isWindowlessApp()) {
        const auto ra = appRank(a), rb = appRank(b);
        if (ra != rb) return ra < rb;
        return PatternText::localizedStandardCompare(a.appName, b.appName) < 0;
    }
    // Two ranked windows compare by rank alone, lower first; equal ranks fall through to the tests
    // below.
    if (a.mruRank && b.mruRank && *a.mruRank != *b.mruRank) return *a.mruRank < *b.mruRank;
    // With just one window ranked, application recency decides first. An unranked window of the
    // application ranked 0 precedes a ranked window of the application ranked 3; if the
    // application ranks are equal, the ranked window wins.
    if (a.mruRank.has_value() != b.mruRank.has_value()) {
        const auto ra = appRank(a), rb = appRank(b);
        if (ra != rb) return ra < rb;
        return a.mruRank.has_value();
    }
    if (a.isMinimized != b.isMinimized) return !a.isMinimized;
    const auto ra = appRank(a), rb = appRank(b);
    if (ra != rb) return ra < rb;
    // Stacking position matters only once recency and minimized state are equal, and the window ID
    // then settles equal positions.
    if (a.zOrderIndex != b.zOrderIndex) return a.zOrderIndex < b.zOrderIndex;
    return a.windowID < b.windowID;
}

namespace {

// One collection, gathered service by service: the running applications, the window server's
// rows, the accessibility answers, the displays. Each step reads what the steps before it kept.
class Collection {
public:
    // Keeps references to its three arguments, so they must outlive the object. The own process
    // ID, the settings window flag and the level limit are fixed here so that all steps judge by
    // the same values.
    Collection(const WindowSwitcherConfig& config, const WindowMRUTracker& mruTracker, const WindowCatalogEnvironment& env)
        : config(config), mruTracker(mruTracker), env(env), ownPID(env.ownPID), withSettings(env.settingsWindow.has_value()),
          maxLevel(highestAcceptedLevel()) {}

    // 1. Applications.
    void gatherApps() {
        for (auto& app : env.runningApps ? env.runningApps() : std::vector<WindowCatalogAppInfo>{}) {
            // The own application is kept when a settings window was supplied, even if it is not
            // marked switchable.
            if (app.isTerminated || !(app.isSwitchable || (withSettings && app.pid == ownPID))) continue;
            // The first entry for a process ID wins. The vector preserves the provider's order for
            // later listing, and the map serves lookups.
            if (appsByPID.emplace(app.pid, app).second) keptApps.push_back(app);
        }
        // The frontmost process is not checked against the kept applications here; appendCandidate
        // does that.
        frontmost = env.frontmostPID ? env.frontmostPID() : std::nullopt;
    }

    // 2. Scope; false when the scope holds no process.
    bool resolveScope(WindowSwitcherScope scope, std::optional<platform::ProcessID> targetPID) {
        // Other scopes leave scopeSet disengaged, which inScope reads as no restriction.
        if (scope == WindowSwitcherScope::activeAppWindows) {
            scopeSet.emplace();
            // An explicit target wins over the frontmost process. Without a usable anchor the set
            // stays empty and the collection ends here.
            const auto anchor = targetPID ? targetPID : frontmost;
            if (anchor && *anchor >= 1) {
                scopeSet->insert(*anchor);
                for (const auto& app : keptApps) {
                    if (env.isRelatedProcess && env.isRelatedProcess(app.pid, *anchor)) scopeSet->insert(app.pid);
                }
            }
            if (scopeSet->empty()) return false;
        }
        return true;
    }

    // 3. Server rows.
    void gatherServerRows() {
        // rowsByID and eligibleRows point into this vector, so it must not be changed after this
        // assignment.
        serverRows = env.serverWindows ? env.serverWindows() : std::vector<WindowCatalogServerRow>{};
        for (std::size_t p = 0; p < serverRows.size(); ++p) {
            const auto& row = serverRows[p];
            if (row.windowID == 0 || row.ownerPID < 1) continue;
            // Rows are indexed before the eligibility test because the accessibility pass needs
            // the layer, alpha and space of rejected rows too.
            rowsByID.emplace(row.windowID, &row);
            const auto app = appsByPID.find(row.ownerPID);
            // Of the own process's windows, only the settings window may pass.
            const bool ownOK = row.ownerPID != ownPID || (withSettings && row.windowID == env.settingsWindow->windowID);
            const bool eligible = ownOK && row.spaceClassification != Space::notOrderedIn && row.layer >= 0 && row.layer <= maxLevel &&
                                  row.alpha > 0.01 && row.frame.size.width >= 40 && row.frame.size.height >= 40 && app != appsByPID.end() &&
                                  (config.includeHiddenAppWindows || !app->second.isHidden || isFront(row.ownerPID)) && inScope(row.ownerPID);
            if (!eligible) continue;
            eligibleRows.push_back(&row);
            // The position counts ineligible rows as well: if the rows at 0 and 2 are eligible,
            // they get 0 and 2.
            zOrderByID.emplace(row.windowID, static_cast<std::int64_t>(p));
        }
    }

    // 4. Candidate processes, most likely first.
    void orderCandidates() {
        // The order decides who is asked first. When the overall budget runs out, the processes at
        // the end go unanswered, so the frontmost one and the tracked ones lead.
        if (frontmost) appendCandidate(*frontmost);
        for (const auto& record : mruTracker.snapshotRecords()) appendCandidate(record.pid);
        for (const auto* row : eligibleRows) appendCandidate(row->ownerPID);
        // Regular applications without an eligible row are asked as well, since accessibility can
        // still report windows whose server rows were rejected.
        for (const auto& app : keptApps) {
            if (app.activationPolicy == platform::ActivationPolicy::regular) appendCandidate(app.pid);
        }
        if (withSettings) appendCandidate(ownPID);
    }

    // 5. Accessibility queries.
    void queryAccessibility(double perAppTimeout, std::optional<double> overallTimeout) {
        // The settings window is supplied by the environment and stored as a finished answer,
        // which is why the own process is left out of the queries below.
        if (withSettings) {
            results[ownPID] = {*env.settingsWindow};
            authoritativePIDs.insert(ownPID);
        }
        std::vector<platform::ProcessID> queried;
        for (const auto pid : candidatePIDs) {
            if (pid != ownPID) queried.push_back(pid);
        }
        if (!queried.empty() && (env.axQuery || env.axWindows)) {
            // One absolute deadline shared by the workers, so time spent on early processes
            // reduces what is left for later ones.
            const auto deadline = overallTimeout ? std::optional(monotonicNowSeconds() + *overallTimeout) : std::nullopt;
            auto state = std::make_shared<QueryState>();
            // Three processes start three workers; twenty start eight, which then take the rest
            // one after another.
            const int workers = std::min<int>(static_cast<int>(queried.size()), maxParallelQueries);
            // Set before any worker starts; otherwise the wait below could see zero and return
            // before the work began.
            state->running = workers;
            auto shared = std::make_shared<const std::vector<platform::ProcessID>>(queried);
            // The callbacks are copied so that the workers depend neither on this object nor on
            // the environment, both of which may be gone when a late query returns.
            auto axQuery = env.axQuery;
            auto axWindows = env.axWindows;
            for (int w = 0; w < workers; ++w) {
                switcherCatalogQueue().async([state, shared, axQuery, axWindows, deadline, perAppTimeout] {
                    for (;;) {
                        // Checked between queries only: one already started runs on under its own
                        // per-application timeout.
                        if (deadline && monotonicNowSeconds() >= *deadline) break;
                        std::size_t index = 0;
                        {
                            std::lock_guard guard(state->lock);
                            // Taking the index under the lock gives each process to exactly one
                            // worker.
                            index = state->nextIndex++;
                        }
                        if (index >= shared->size()) break;
                        const auto pid = (*shared)[index];
                        WindowCatalogAXQueryResult answer;
                        if (axQuery) {
                            answer = axQuery(pid, perAppTimeout);
                        } else {
                            // The plain window callback reports no completeness, so a non-empty
                            // list counts as authoritative. An empty one does not, which leaves
                            // server rows free to supply windows.
                            answer.windows = axWindows(pid, perAppTimeout);
                            answer.isAuthoritativeOnActiveSpace = !answer.windows.empty();
                        }
                        std::lock_guard guard(state->lock);
                        state->results[pid] = std::move(answer.windows);
                        if (answer.isAuthoritativeOnActiveSpace) state->authoritative.insert(pid);
                    }
                    // Reached on both ways out of the loop, so the count drops once per worker
                    // whether work or time ran out.
                    std::lock_guard guard(state->lock);
                    --state->running;
                    state->done.notify_all();
                });
            }
            std::unique_lock guard(state->lock);
            if (overallTimeout) {
                // On a timeout the wait returns with the lock held and the answers so far are
                // used; unanswered processes simply have no entry.
                state->done.wait_for(guard, std::chrono::duration<double>(*overallTimeout), [&state] { return state->running == 0; });
            } else {
                state->done.wait(guard, [&state] { return state->running == 0; });
            }
            // Copied under the lock rather than moved out, since a late worker may still write to
            // the shared map.
            for (auto& [pid, windows] : state->results) results[pid] = windows;
            authoritativePIDs.insert(state->authoritative.begin(), state->authoritative.end());
        }
    }

    // 6. Processes that have some window.
    void notePidsWithWindows() {
        for (const auto& row : serverRows) {
            if (isEligibleServerRow(row, ownPID, maxLevel)) pidsWithWindows.insert(row.ownerPID);
        }
        // Runs before any filtering of the answers, so an application whose windows are later
        // rejected, for instance as minimized or on another display, is not shown as having no
        // windows.
        for (const auto& [pid, windows] : results) {
            if (std::ranges::any_of(windows, [](const auto& w) { return w.windowID != 0; })) pidsWithWindows.insert(pid);
        }
    }

    // 7. Target display.
    void chooseTargetDisplay() {
        // An unset targetDisplay means no display filter, both for allScreens and when no display
        // can be determined.
        switch (config.screenFilter) {
        case WindowSwitcherScreenFilter::allScreens: break;
        case WindowSwitcherScreenFilter::activeWindowScreen:
            if (frontmost) {
                if (const auto it = results.find(*frontmost); it != results.end()) {
                    for (const auto& w : it->second) {
                        // The search ends at the first focused or main window even if it has no
                        // frame; the server rows are tried next, and the cursor's display last.
                        if (w.isFocused || w.isMain) {
                            if (w.frame) targetDisplay = frameDisplay(*w.frame);
                            break;
                        }
                    }
                }
                if (!targetDisplay) {
                    for (const auto* row : eligibleRows) {
                        if (row->ownerPID == *frontmost) {
                            targetDisplay = frameDisplay(row->frame);
                            break;
                        }
                    }
                }
            }
            if (!targetDisplay) targetDisplay = cursorDisplay();
            break;
        case WindowSwitcherScreenFilter::cursorScreen: targetDisplay = cursorDisplay(); break;
        }
    }

    // 8. Accessibility pass.
    void addAccessibilityWindows() {
        for (const auto pid : candidatePIDs) {
            const auto appIt = appsByPID.find(pid);
            const auto resultIt = results.find(pid);
            if (appIt == appsByPID.end() || resultIt == results.end() || resultIt->second.empty()) continue;
            const auto& app = appIt->second;
            const auto& windows = resultIt->second;
            const bool appHasStandardWindow = std::ranges::any_of(windows, [](const auto& w) { return w.subrole == "AXStandardWindow"; });
            const bool hiddenOK = passesHidden(pid, app);
            for (const auto& window : windows) {
                if (window.windowID == 0) continue;
                // Remembers the rejection so that addServerOnlyWindows does not bring the same
                // window back from its server row.
                const auto drop = [&] { droppedWindowIDs.insert(window.windowID); };
                if (shouldExcludeAuxiliaryDialog(window, appHasStandardWindow)) {
                    drop();
                    continue;
                }
                const auto rowIt = rowsByID.find(window.windowID);
                const WindowCatalogServerRow* row = rowIt == rowsByID.end() ? nullptr : rowIt->second;
                // The ID belongs to another process according to the server. It is skipped without
                // being recorded as dropped, so the real owner can still list it.
                if (row && row->ownerPID != pid) continue;
                if (pid == ownPID) {
                    if (row && row->layer != 0) {
                        drop();
                        continue;
                    }
                } else if (row) {
                    if (row->alpha <= 0.01 || row->layer < 0 || row->layer > maxLevel) {
                        drop();
                        continue;
                    }
                    // Not being ordered in is accepted when the window is minimized or its
                    // application hidden, since either explains its absence from the screen.
                    if (row->spaceClassification == Space::notOrderedIn && !row->isOnScreen && !window.isMinimized && !app.isHidden) {
                        drop();
                        continue;
                    }
                }
                const bool badRole = window.role && *window.role != "AXWindow" && *window.role != "AXDialog";
                const bool badSubrole = catalogExcludedSubroles().contains(window.subrole.value_or(""));
                // The accessibility frame is preferred, then the server's. A window without either
                // has an empty frame.
                const platform::Rect frame = window.frame ? *window.frame : (row ? row->frame : platform::Rect{});
                const bool emptyFrame = frame.size.width <= 0 || frame.size.height <= 0;
                // A minimized window may lack a usable frame: 0 by 0 passes when minimized, but 30
                // by 200 fails in either state.
                const bool sizeOK = (window.isMinimized && emptyFrame) || (frame.size.width >= 40 && frame.size.height >= 40);
                if (badRole || badSubrole || !sizeOK) {
                    drop();
                    continue;
                }
                if (!SystemCommands::isSwitchableWindow(window.subrole, emptyFrame ? std::nullopt : std::optional(frame), window.isMinimized)) {
                    drop();
                    continue;
                }
                if ((window.isMinimized && !config.includeMinimizedWindows) || !hiddenOK) {
                    drop();
                    continue;
                }
                std::optional<platform::DisplayID> display;
                // A window without a frame cannot be placed on a display, so it is kept only when
                // no display filter applies.
                if (emptyFrame) {
                    if (targetDisplay) {
                        drop();
                        continue;
                    }
                } else {
                    display = frameDisplay(frame);
                    if (targetDisplay && display != targetDisplay) {
                        drop();
                        continue;
                    }
                }
                // The key is claimed after the last rejection, so a rejected entry cannot block a
                // valid one.
                if (!itemIDs.insert(itemID(pid, window.windowID)).second) continue;
                WindowSwitcherItem item;
                item.windowID = window.windowID;
                item.pid = pid;
                item.bundleIdentifier = app.bundleIdentifier;
                item.appName = app.localizedName ? *app.localizedName
                               : (row && row->ownerName) ? *row->ownerName
                                                         : app.bundleIdentifier.value_or("App");
                item.title = resolveTitle(window.title, row ? row->title : std::nullopt, app.localizedName ? app.localizedName : (row ? row->ownerName : std::nullopt),
                                          app.bundleIdentifier);
                item.frame = frame;
                item.screenID = display;
                item.isMinimized = window.isMinimized;
                item.hasVerifiedMinimizedState = true;
                item.isHidden = app.isHidden;
                item.isFullscreen = window.isFullscreen;
                // Accessibility reports a focused window per application; the extra test leaves
                // the mark to the frontmost application.
                item.isFocused = window.isFocused && isFront(pid);
                item.isAccessoryOwner = app.activationPolicy != platform::ActivationPolicy::regular;
                item.isOnInactiveSpace = row && row->spaceClassification == Space::inactiveSpaceOnly;
                item.mruRank = mruTracker.windowRank(pid, window.windowID);
                const auto z = zOrderByID.find(window.windowID);
                // Windows without an eligible row get fixed positions meant to fall behind real
                // ones: 5000, or 10000 when minimized.
                item.zOrderIndex = z != zOrderByID.end() ? z->second : (window.isMinimized ? 10000 : 5000);
                entries.push_back(std::move(item));
            }
        }
    }

    // 9. Windows only the window server reports (other spaces, unanswered applications).
    void addServerOnlyWindows(CollectionResult& result) {
        for (const auto* row : eligibleRows) {
            // Stricter than eligibleRows: the layer must be exactly 0, and a window the
            // accessibility pass rejected stays out.
            if (row->ownerPID == ownPID || row->spaceClassification == Space::notOrderedIn || row->layer != 0 ||
                droppedWindowIDs.contains(row->windowID)) {
                continue;
            }
            const bool authoritative = authoritativePIDs.contains(row->ownerPID);
            // An authoritative answer covers the active space, so a row it did not mention there
            // is left out. Rows found only on an inactive space are still considered, because that
            // answer does not speak for them.
            if (row->spaceClassification != Space::inactiveSpaceOnly && authoritative) continue;
            const auto appIt = appsByPID.find(row->ownerPID);
            if (appIt == appsByPID.end() || appIt->second.activationPolicy != platform::ActivationPolicy::regular) continue;
            const auto& app = appIt->second;
            // The width limit is 60 here against 40 in gatherServerRows, so a 50 by 100 row is
            // eligible there yet never listed from the server alone.
            if (row->frame.size.width < 60 || row->frame.size.height < 40 || !passesHidden(row->ownerPID, app)) continue;
            const auto display = frameDisplay(row->frame);
            if (targetDisplay && display != targetDisplay) continue;
            // Fails for a window the accessibility pass has already listed, whose richer entry is
            // kept.
            if (!itemIDs.insert(itemID(row->ownerPID, row->windowID)).second) continue;
            result.cgSupplementedWindowIDs.insert(row->windowID);
            FenroLog::write(FenroLog::Level::debug, "WindowSwitcher",
                            fmt::format("catalog CG fallback app={} pid={} window={} space={} authoritativeAX={}", app.bundleIdentifier.value_or("unknown"),
                                        row->ownerPID, row->windowID, toString(row->spaceClassification), authoritative ? "true" : "false"),
                            false, false);
            WindowSwitcherItem item;
            item.windowID = row->windowID;
            item.pid = row->ownerPID;
            item.bundleIdentifier = app.bundleIdentifier;
            item.appName = app.localizedName ? *app.localizedName : row->ownerName ? *row->ownerName : app.bundleIdentifier.value_or("App");
            item.title = resolveTitle(std::nullopt, row->title, app.localizedName ? app.localizedName : row->ownerName, app.bundleIdentifier);
            item.frame = row->frame;
            item.screenID = display;
            item.isHidden = app.isHidden;
            item.isOnInactiveSpace = row->spaceClassification == Space::inactiveSpaceOnly;
            item.mruRank = mruTracker.windowRank(row->ownerPID, row->windowID);
            const auto z = zOrderByID.find(row->windowID);
            item.zOrderIndex = z != zOrderByID.end() ? z->second : 8000;
            entries.push_back(std::move(item));
        }
    }

    // 10. Applications without windows.
    void addWindowlessApps() {
        if (config.showWindowlessApps) {
            std::unordered_set<platform::ProcessID> listed;
            for (const auto& app : keptApps) {
                // Absence from pidsWithWindows means that neither the server rows nor the answers
                // showed a window for the process.
                if (app.activationPolicy != platform::ActivationPolicy::regular || app.pid == ownPID || !inScope(app.pid) ||
                    !passesHidden(app.pid, app) || pidsWithWindows.contains(app.pid) || !listed.insert(app.pid).second) {
                    continue;
                }
                WindowSwitcherItem item;
                item.pid = app.pid;
                item.bundleIdentifier = app.bundleIdentifier;
                item.appName = app.localizedName ? *app.localizedName : app.bundleIdentifier.value_or("App");
                item.title = LocalizationManager::shared().tr("switcher.no_open_windows");
                item.hasVerifiedMinimizedState = true;
                item.isHidden = app.isHidden;
                item.isFocused = isFront(app.pid);
                item.zOrderIndex = 20000;
                entries.push_back(std::move(item));
            }
        }
    }

    // 11. Order; a stable sort keeps the listing deterministic where the order leaves ties.
    void finish(CollectionResult& result) {
        std::ranges::stable_sort(entries, [this](const auto& a, const auto& b) { return precedes(a, b, mruTracker); });
        // The index refers to sorted rows, so it is computed after the sort and before entries is
        // moved into the result.
        result.initialSelectionIndex = suggestedInitialSelectionIndex(entries, frontmost, env.isRelatedProcess);
        result.items = std::move(entries);
    }

private:
    bool isFront(platform::ProcessID pid) const { return frontmost && *frontmost == pid; }
    bool inScope(platform::ProcessID pid) const { return !scopeSet || scopeSet->contains(pid); }
    // The frontmost application passes even when it is hidden and hidden ones are excluded.
    bool passesHidden(platform::ProcessID pid, const WindowCatalogAppInfo& app) const {
        return isFront(pid) || !app.isHidden || config.includeHiddenAppWindows;
    }

    void appendCandidate(platform::ProcessID pid) {
        if (pid <= 0) return;
        const auto app = appsByPID.find(pid);
        if (app == appsByPID.end() || !inScope(pid)) return;
        if (!config.includeHiddenAppWindows && app->second.isHidden && !isFront(pid)) return;
        // Keeps the first position of a process named by several sources, which preserves the
        // priority order.
        if (std::ranges::find(candidatePIDs, pid) == candidatePIDs.end()) candidatePIDs.push_back(pid);
    }

    std::optional<platform::DisplayID> cursorDisplay() const {
        const auto mouse = env.mouseLocation ? env.mouseLocation() : std::nullopt;
        if (!mouse || !env.screenIDForPoint) return std::nullopt;
        return env.screenIDForPoint(*mouse);
    }
    std::optional<platform::DisplayID> frameDisplay(const platform::Rect& frame) const {
        return env.screenIDForFrame ? env.screenIDForFrame(frame) : std::nullopt;
    }

    const WindowSwitcherConfig& config;
    const WindowMRUTracker& mruTracker;
    const WindowCatalogEnvironment& env;
    const platform::ProcessID ownPID;
    const bool withSettings;
    const std::int64_t maxLevel;

    std::vector<WindowCatalogAppInfo> keptApps;
    std::unordered_map<platform::ProcessID, WindowCatalogAppInfo> appsByPID;
    std::optional<platform::ProcessID> frontmost;
    // Disengaged admits all processes; engaged admits just its members.
    std::optional<std::unordered_set<platform::ProcessID>> scopeSet;
    std::vector<WindowCatalogServerRow> serverRows;
    std::unordered_map<platform::WindowID, const WindowCatalogServerRow*> rowsByID;
    std::unordered_map<platform::WindowID, std::int64_t> zOrderByID;
    std::vector<const WindowCatalogServerRow*> eligibleRows;
    std::vector<platform::ProcessID> candidatePIDs;
    std::unordered_map<platform::ProcessID, std::vector<WindowCatalogAXWindow>> results;
    std::unordered_set<platform::ProcessID> authoritativePIDs;
    std::unordered_set<platform::ProcessID> pidsWithWindows;
    std::optional<platform::DisplayID> targetDisplay;
    std::vector<WindowSwitcherItem> entries;
    std::unordered_set<std::string> itemIDs;
    std::unordered_set<platform::WindowID> droppedWindowIDs;
};

} // namespace

CollectionResult collect(const WindowSwitcherConfig& config, WindowSwitcherScope scope, std::optional<platform::ProcessID> targetPID,
                         const WindowMRUTracker& mruTracker, const WindowCatalogEnvironment& env, double perAppTimeout,
                         std::optional<double> overallTimeout) {
    Collection collection(config, mruTracker, env);
    collection.gatherApps();
    // Returns the default result, with no rows and a selection of -1, before any window is read.
    if (!collection.resolveScope(scope, targetPID)) return {};
    collection.gatherServerRows();
    collection.orderCandidates();
    collection.queryAccessibility(perAppTimeout, overallTimeout);
    collection.notePidsWithWindows();
    collection.chooseTargetDisplay();
    collection.addAccessibilityWindows();
    CollectionResult result;
    collection.addServerOnlyWindows(result);
    collection.addWindowlessApps();
    collection.finish(result);
    return result;
}

} // namespace morvane::WindowCatalogCollector
