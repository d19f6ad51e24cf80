/*
 * Builds the list of applications whose menus can be picked, loads the chosen one's menu catalog
 * and narrows it to the rows a person can commit. Choosing an application, refreshing and a
 * successful launch lead to `reloadMenuCatalog`, whose outcome becomes a `ViewState`;
 * `applyViewState` then either empties the rows or has `applyFilter` compute them from the
 * catalog, query and scope. A load generation, raised at the start of each load, discards outcomes
 * that arrive after a newer one began. The model must be owned by a `shared_ptr`, since the load
 * and launch callbacks reach it through `weak_from_this`, and nothing loads until `viewDidAppear`
 * or an action asks for it.
 */
#include "MorvaneApp/AppState/Menus/AppMenuPickerModel.hpp"

#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <set>

namespace morvane::app {

namespace {

// The profile identifier "*" stands for no single application, so it has no menu to load and is
// treated like a missing identifier.
bool isWildcardOrEmpty(const std::string& bundleId) { return bundleId.empty() || bundleId == "*"; }

void sortByName(std::vector<AppMenuPickerModel::AppOption>& options) {
    std::stable_sort(options.begin(), options.end(), [](const auto& a, const auto& b) {
        return PatternText::localizedStandardCompare(a.appName, b.appName) < 0;
    });
}

} // namespace

// The desktop services are fetched again inside each callback and may be absent: without a
// workspace no application counts as running or installed, and without a window server the
// stacking order is empty.
AppMenuPickerModel::DiscoveryEnvironment AppMenuPickerModel::DiscoveryEnvironment::live() {
    DiscoveryEnvironment e;
    e.runningApplications = [] {
        const auto workspace = platform::services()->workspace;
        return workspace ? workspace->runningApplications() : std::vector<platform::RunningApplication>{};
    };
    e.ownBundleIdentifier = std::string(ApplicationIdentity::bundleIdentifier);
    // Stays 0 without a workspace, which turns off the process check in `discoverAvailableApps`;
    // the identifier check still applies.
    if (const auto workspace = platform::services()->workspace) e.ownProcessID = workspace->currentProcessID();
    e.frontToBack = [] {
        std::vector<platform::ProcessID> owners;
        const auto server = platform::services()->windowServer;
        if (!server) return owners;
        using namespace platform;
        const auto normal = server->windowLevel(WindowLevelKey::normal);
        // A process appears once per window here. The duplicates do no harm, because the ranking
        // takes the first hit, which is the process's frontmost window.
        for (const auto& row : server->windowList(WindowListOption::onScreenOnly | WindowListOption::excludeDesktopElements)) {
            const auto pid = row.find(WindowRowKey::ownerPID);
            const auto layer = row.find(WindowRowKey::layer);
            if (pid == row.end() || !pid->second.asNumber()) continue;
            // Panels, docks and other windows off the normal level would distort the order of use.
            // A row that carries no level is kept.
            if (layer != row.end() && layer->second.asNumber() && int(*layer->second.asNumber()) != normal) continue;
            owners.push_back(ProcessID(*pid->second.asNumber()));
        }
        return owners;
    };
    e.isSystemShell = [](const std::string& id) { return SystemShellChrome::isSystemShellChrome(std::optional<std::string>(id)); };
    e.isInstalled = [](const std::string& id) {
        const auto workspace = platform::services()->workspace;
        return workspace && workspace->urlForApplication(id).has_value();
    };
    e.hasSnapshot = [](const std::string& id) { return AppMenuSnapshotStore::shared().loadSnapshot(id, platform::clock().wall()).has_value(); };
    return e;
}

// Running applications come first and configured ones after them, with one `seen` set across both
// passes, so an application that is running and also has a profile appears once, as running.
// Identifiers are compared in lower case but stored as trimmed, since the stored form is what
// later goes to the loader and the launcher. An empty callback in `env` counts as "none" or "no".
std::vector<AppMenuPickerModel::AppOption> AppMenuPickerModel::discoverAvailableApps(const std::vector<AppProfile>& profiles,
                                                                                     const DiscoveryEnvironment& env) {
    const std::string own = ExclusionText::lowercased(env.ownBundleIdentifier);
    std::set<std::string> seen;
    std::vector<AppOption> running;
    std::vector<platform::ProcessID> runningPIDs;
    if (env.runningApplications) {
        for (const auto& app : env.runningApplications()) {
            if (app.isTerminated || app.activationPolicy != platform::ActivationPolicy::regular || !app.bundleIdentifier) continue;
            const std::string id = UnicodeText::trimmed(*app.bundleIdentifier);
            if (id.empty()) continue;
            const std::string lower = ExclusionText::lowercased(id);
            if (lower == own || (env.ownProcessID > 0 && app.pid == env.ownProcessID) || (env.isSystemShell && env.isSystemShell(id)))
                continue;
            // Several processes can share an identifier; the first one reported supplies the name
            // and the process used for ranking.
            if (!seen.insert(lower).second) continue;
            std::string name = app.localizedName ? UnicodeText::trimmed(*app.localizedName) : std::string();
            running.push_back({id, name.empty() ? id : name, true});
            runningPIDs.push_back(app.pid);
        }
    }
    // By the stacking of their windows, the front one first; those with no window on screen
    // after them, by name.
    const auto order = env.frontToBack ? env.frontToBack() : std::vector<platform::ProcessID>{};
    // The rank is the position of the process in the front-to-back list, and `order.size()` means
    // no window was found. With an order of 30, 10 and running processes 10, 20, 30 the ranks are
    // 1, 2, 0, so the result is 30, 10, 20.
    std::vector<std::size_t> rank(running.size(), order.size());
    for (std::size_t i = 0; i < running.size(); ++i) {
        const auto at = std::find(order.begin(), order.end(), runningPIDs[i]);
        rank[i] = std::size_t(at - order.begin());
    }
    // Sorting indices instead of the options keeps `running` and `rank` aligned while the
    // comparator reads both.
    std::vector<std::size_t> index(running.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        if (rank[a] != rank[b]) return rank[a] < rank[b];
        // Names decide only among applications without a window; the same rank within the window
        // order compares as equal and keeps its place.
        return rank[a] == order.size() && PatternText::localizedStandardCompare(running[a].appName, running[b].appName) < 0;
    });
    std::vector<AppOption> ordered;
    for (std::size_t i : index) ordered.push_back(running[i]);
    running = std::move(ordered);
    std::vector<AppOption> configured;
    for (const auto& profile : profiles) {
        if (profile.bundleIdentifier == "*") continue;
        const std::string id = UnicodeText::trimmed(profile.bundleIdentifier);
        if (id.empty()) continue;
        const std::string lower = ExclusionText::lowercased(id);
        if (lower == own || !seen.insert(lower).second) continue;
        const bool installed = env.isInstalled && env.isInstalled(id);
        const bool snapshot = env.hasSnapshot && env.hasSnapshot(id);
        // A profile can outlive its application. It is offered only if the application is
        // installed or a saved snapshot of its menus exists.
        if (!installed && !snapshot) continue;
        configured.push_back({id, profile.displayName(), false});
    }
    sortByName(configured);
    running.insert(running.end(), configured.begin(), configured.end());
    return running;
}

std::shared_ptr<AppMenuPickerModel> AppMenuPickerModel::create(Options options) {
    // The constructor is private, so `make_shared` cannot reach it. The `shared_ptr` made here is
    // also what gives `weak_from_this` something to refer to.
    return std::shared_ptr<AppMenuPickerModel>(new AppMenuPickerModel(std::move(options)));
}

AppMenuPickerModel::AppMenuPickerModel(Options options) : options_(std::move(options)) {
    options_.operations = options_.operations.withDefaults();
    // A locked picker offers exactly one application and skips discovery; `selectAppOption` and
    // `handleApplicationChoice` refuse to change it later.
    if (options_.lockedTargetApp) {
        appOptions_ = {*options_.lockedTargetApp};
        selectedApp_ = options_.lockedTargetApp;
        return;
    }
    if (options_.runningAppsProvider) {
        appOptions_ = options_.runningAppsProvider();
    } else {
        appOptions_ = discoverAvailableApps(options_.configuredProfiles);
    }
    const auto& pre = options_.preselectedApp;
    auto sameID = [](const std::string& a, const std::string& b) { return ExclusionText::equalsIgnoringCase(a, b); };
    if (pre && !isWildcardOrEmpty(pre->bundleIdentifier)) {
        const bool listed = std::any_of(appOptions_.begin(), appOptions_.end(),
                                        [&](const AppOption& o) { return sameID(o.bundleIdentifier, pre->bundleIdentifier); });
        // An application that discovery did not find goes to the front, so the requested choice
        // can still be shown and selected.
        if (!listed) appOptions_.insert(appOptions_.begin(), *pre);
        for (const auto& option : appOptions_) {
            if (sameID(option.bundleIdentifier, pre->bundleIdentifier)) {
                // The listed option is taken rather than `*pre`, so its name and running flag come
                // from the list when both have the application.
                selectedApp_ = option;
                break;
            }
        }
    }
    if (!selectedApp_ && !appOptions_.empty()) selectedApp_ = appOptions_.front();
}

int AppMenuPickerModel::selectedAppIndex() const {
    if (selectedApp_) {
        for (std::size_t i = 0; i < appOptions_.size(); ++i) {
            if (ExclusionText::equalsIgnoringCase(appOptions_[i].bundleIdentifier, selectedApp_->bundleIdentifier)) return int(i);
        }
    }
    return appOptions_.empty() ? -1 : 0;
}

AppMenuStatePresentation AppMenuPickerModel::statePresentation() const {
    // The state area shows for a loaded catalog only when no row passed the filter, hence the
    // no-match text.
    if (viewState_.kind == AppMenuLoadKind::loaded) return appMenuNoMatchPresentation();
    return appMenuStatePresentation(viewState_.kind, viewState_.appName, false);
}

void AppMenuPickerModel::changed() {
    if (onChange) onChange();
}

void AppMenuPickerModel::viewDidAppear() {
    // A later appearance keeps whatever the earlier load ended in, failures included;
    // `refreshClicked` is the way to load again.
    if (viewState_.kind == AppMenuLoadKind::idle) reloadMenuCatalog(false);
}

void AppMenuPickerModel::reloadMenuCatalog(bool forceRefresh) {
    if (!selectedApp_ || isWildcardOrEmpty(selectedApp_->bundleIdentifier)) {
        applyViewState({AppMenuLoadKind::emptyMenu, {}, {}, std::nullopt, false});
        return;
    }
    // Each load remembers its own number. If application A starts load 1 and B is chosen before it
    // reports, B gets 2, and A's outcome is dropped because 1 no longer equals `loadGeneration_`.
    const std::uint64_t generation = ++loadGeneration_;
    // A copy, because `applyViewState` below runs `onChange`, which may change the selection
    // before the loader is called.
    const AppOption app = *selectedApp_;
    applyViewState({AppMenuLoadKind::loading, {}, app.appName, std::nullopt, false});
    std::weak_ptr<AppMenuPickerModel> weak = weak_from_this();
    options_.operations.menuLoader(app.bundleIdentifier, app.appName, forceRefresh, [weak, generation](FullMenuLoadOutcome outcome) {
        // The loader may complete on any thread, so the model is locked, checked and changed only
        // inside this block.
        MainActorSafety::perform([weak, generation, outcome = std::move(outcome)] {
            auto self = weak.lock();
            if (!self || self->loadGeneration_ != generation) return;
            using K = FullMenuLoadOutcome::Kind;
            switch (outcome.kind) {
                case K::live:
                case K::offlineSnapshot:
                    if (outcome.catalog) {
                        self->applyViewState({AppMenuLoadKind::loaded, {}, {}, outcome.catalog, outcome.kind == K::offlineSnapshot});
                    } else {
                        // A successful outcome without a catalog has nothing to list and is shown
                        // as an empty menu.
                        self->applyViewState({AppMenuLoadKind::emptyMenu, {}, outcome.appName, std::nullopt, false});
                    }
                    break;
                case K::appNotRunning:
                    // This is the one state that stores the identifier: `statePrimaryClicked`
                    // needs it to launch the application.
                    self->applyViewState({AppMenuLoadKind::appNotRunning, outcome.bundleId, outcome.appName, std::nullopt, false});
                    break;
                case K::empty: self->applyViewState({AppMenuLoadKind::emptyMenu, {}, outcome.appName, std::nullopt, false}); break;
                case K::permissionDenied: self->applyViewState({AppMenuLoadKind::permissionDenied, {}, {}, std::nullopt, false}); break;
            }
        });
    });
}

// The single place where `viewState_` is replaced. Rows and selection are reset with it, so
// entries of the previous application cannot be committed during a load. `onChange` fires once on
// either path, after all three fields agree.
void AppMenuPickerModel::applyViewState(ViewState state) {
    viewState_ = std::move(state);
    if (viewState_.kind != AppMenuLoadKind::loaded) {
        filteredEntries_.clear();
        selectedRow_ = -1;
        changed();
        return;
    }
    applyFilter();
}

void AppMenuPickerModel::applyFilter() {
    if (viewState_.kind != AppMenuLoadKind::loaded || !viewState_.catalog) return;
    filteredEntries_ = viewState_.catalog->filter(searchQuery_, currentScope_);
    // Any new result puts the selection back on the first row, as the old index may now name
    // another entry or none.
    selectedRow_ = filteredEntries_.empty() ? -1 : 0;
    changed();
}

void AppMenuPickerModel::selectAppOption(int index) {
    if (options_.lockedTargetApp || index < 0 || index >= int(appOptions_.size())) return;
    selectedApp_ = appOptions_[std::size_t(index)];
    reloadMenuCatalog(false);
}

void AppMenuPickerModel::handleApplicationChoice(const std::string& bundleIdentifier, const std::string& name, bool isRunning) {
    if (options_.lockedTargetApp) return;
    const auto found = std::find_if(appOptions_.begin(), appOptions_.end(), [&](const AppOption& o) {
        return ExclusionText::equalsIgnoringCase(o.bundleIdentifier, bundleIdentifier);
    });
    if (found != appOptions_.end()) {
        // The known option wins over the name and running flag passed in, which serve only an
        // application not yet listed.
        selectedApp_ = *found;
    } else {
        AppOption option{bundleIdentifier, name, isRunning};
        appOptions_.insert(appOptions_.begin(), option);
        selectedApp_ = option;
    }
    reloadMenuCatalog(false);
}

void AppMenuPickerModel::statePrimaryClicked() {
    switch (viewState_.kind) {
        case AppMenuLoadKind::permissionDenied:
            if (options_.operations.openAccessibilitySettings) options_.operations.openAccessibilitySettings();
            break;
        case AppMenuLoadKind::appNotRunning: {
            // Copied before the loading state overwrites it: the launch needs its identifier, and
            // a failed launch puts this state back so that the button can be used again.
            const ViewState notRunning = viewState_;
            applyViewState({AppMenuLoadKind::loading, {}, notRunning.appName, std::nullopt, false});
            std::weak_ptr<AppMenuPickerModel> weak = weak_from_this();
            options_.operations.appLauncher(notRunning.bundleId, [weak, notRunning](bool ok) {
                auto self = weak.lock();
                if (!self) return;
                if (ok) {
                    self->reloadMenuCatalog(true);
                } else {
                    self->applyViewState(notRunning);
                }
            });
            break;
        }
        default: break;
    }
}

void AppMenuPickerModel::setSearchQuery(const std::string& query) {
    // Kept even while no catalog is loaded; `applyFilter` then does nothing, and the query takes
    // effect when the load finishes.
    searchQuery_ = query;
    applyFilter();
}

void AppMenuPickerModel::selectFilterScope(AppMenuFullCatalog::FilterScope scope) {
    currentScope_ = scope;
    applyFilter();
}

void AppMenuPickerModel::selectRow(int row) {
    // -1 is accepted and clears the selection. Unlike the arrow commands this does not call
    // `onChange`.
    if (row < -1 || row >= int(filteredEntries_.size())) return;
    selectedRow_ = row;
}

bool AppMenuPickerModel::handleEditCommand(EditCommand command, bool composing) {
    // During input-method composition the arrows and Return belong to the composition, so the text
    // field must get them.
    if (composing) return false;
    const int n = int(filteredEntries_.size());
    const int s = selectedRow_;
    switch (command) {
        case EditCommand::moveDown:
            if (n == 0) return false;
            // With three rows, -1 goes to 0 and 2 stays at 2. The command counts as handled at the
            // ends too, so the text cursor does not move instead.
            selectedRow_ = std::min(std::max(s + 1, 0), n - 1);
            changed();
            return true;
        case EditCommand::moveUp:
            if (n == 0) return false;
            selectedRow_ = std::max(s - 1, 0);
            changed();
            return true;
        case EditCommand::insertNewline: {
            // Return without a selection commits the first row; with no rows it is left to the
            // text field.
            const int r = s >= 0 ? s : 0;
            if (r >= n) return false;
            commitEntrySelection(r);
            return true;
        }
        case EditCommand::other: return false;
    }
    return false;
}

bool AppMenuPickerModel::commitEntrySelection(int index) {
    if (index < 0 || index >= int(filteredEntries_.size())) return false;
    const AppMenuItemEntry entry = filteredEntries_[std::size_t(index)];
    // Either callback may release the last outside owner of the picker. This reference keeps the
    // model, and `onClose` with it, alive until both have run; `entry` is a copy because the first
    // callback may also change the rows.
    auto keepAlive = shared_from_this();
    if (onSelectEntry) onSelectEntry(entry);
    if (onClose) onClose();
    return true;
}

} // namespace morvane::app
