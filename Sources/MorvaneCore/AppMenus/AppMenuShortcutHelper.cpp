#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"

#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"
#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"
#include "MorvaneCore/AppMenus/MenuBarReader.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Permissions.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/KeyboardLayout.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace morvane {

AppMenuShortcutHelper& AppMenuShortcutHelper::shared() {
    static auto* const instance = new std::shared_ptr<AppMenuShortcutHelper>(create({}));
    return **instance;
}

std::shared_ptr<AppMenuShortcutHelper> AppMenuShortcutHelper::create(Environment environment) {
    std::shared_ptr<AppMenuShortcutHelper> helper(new AppMenuShortcutHelper(std::move(environment)));
    KeyboardLayoutMapper::warmUp();
    helper->installObservers();
    return helper;
}

AppMenuShortcutHelper::AppMenuShortcutHelper(Environment environment) : environment_(std::move(environment)) {}

AppMenuShortcutHelper::~AppMenuShortcutHelper() {
    if (const auto workspace = observedWorkspace_.lock(); workspace && workspaceObserver_ != 0) workspace->removeObserver(workspaceObserver_);
    if (const auto layout = observedLayout_.lock(); layout && layoutObserver_ != 0) layout->removeObserver(layoutObserver_);
}

void AppMenuShortcutHelper::installObservers() {
    const auto services = platform::services();
    const std::weak_ptr<AppMenuShortcutHelper> weak = weak_from_this();
    if (const auto& workspace = services->workspace) {
        observedWorkspace_ = workspace;
        workspaceObserver_ = workspace->observe([weak](const platform::WorkspaceNotification& notification) {
            using Kind = platform::WorkspaceNotification::Kind;
            if (!notification.application) return;
            const auto self = weak.lock();
            if (!self) return;
            if (notification.kind == Kind::didActivateApplication) {
                self->handleApplicationActivated(notification.application->pid);
            } else if (notification.kind == Kind::didTerminateApplication) {
                self->invalidateCache(notification.application->pid, notification.application->bundleIdentifier);
            }
        });
    }
    if (const auto& layout = services->keyboardLayout) {
        observedLayout_ = layout;
        layoutObserver_ = layout->observeLayoutChanges([weak] {
            // The mapper first, so that the next reads record the new layout.
            KeyboardLayoutMapper::refreshSnapshot();
            if (const auto self = weak.lock()) self->invalidateAllCaches();
        });
    }
}

bool AppMenuShortcutHelper::bundlesMatch(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const std::string ca = ProcessRelationship::canonicalBundleId(a);
    const std::string cb = ProcessRelationship::canonicalBundleId(b);
    return ca == cb || ca == b || cb == a;
}

std::string AppMenuShortcutHelper::layoutID() const {
    return environment_.layoutIdentifier ? environment_.layoutIdentifier() : KeyboardLayoutMapper::currentLayoutIdentifier();
}

double AppMenuShortcutHelper::now() const { return environment_.now ? environment_.now() : platform::clock().wall(); }

AppMenuShortcutHelper::PID AppMenuShortcutHelper::resolveHost(PID pid, const std::optional<std::string>& bundleId) const {
    return environment_.resolveHost ? environment_.resolveHost(pid, bundleId) : MenuBarReader::resolveMenuHostPID(pid, bundleId);
}

bool AppMenuShortcutHelper::isFresh(const CacheEntry& entry, double at, const std::string& layout) const {
    const double lifetime = entry.catalog->commands.empty() ? emptyCacheTTL : cacheTTL;
    return at - entry.catalog->capturedAt < lifetime && entry.catalog->keyboardLayoutID == layout;
}

bool AppMenuShortcutHelper::isIgnored(const std::optional<std::string>& bundleId, const std::optional<std::string>& name,
                                      const std::optional<std::string>& executable) const {
    if (environment_.ignoredAppChecker) return environment_.ignoredAppChecker(bundleId, name, executable);
    const auto general = ConfigManager::shared().config().general;
    return general.isBundleIgnoredForShortcutLearning(bundleId ? std::optional<std::string_view>(*bundleId) : std::nullopt,
                                                      name ? std::optional<std::string_view>(*name) : std::nullopt,
                                                      executable ? std::optional<std::string_view>(*executable) : std::nullopt);
}

std::vector<AppMenuCommand> AppMenuShortcutHelper::fetch(PID host, const std::string& bundleId, const std::string& name,
                                                         const std::string& version, const std::string& layout) const {
    if (environment_.catalogFetcher) return environment_.catalogFetcher(host, bundleId, name, version, layout);
    return MenuBarReader::readMenuBarCommands(host, bundleId, name, version, layout);
}

void AppMenuShortcutHelper::store(const CacheEntry& entry, PID requested, const std::vector<std::string>& bundles) {
    cacheByPID_[entry.pid] = entry;
    if (requested != entry.pid) cacheByPID_[requested] = entry;
    for (const auto& bundle : bundles) {
        if (bundle.empty()) continue;
        cacheByBundle_[bundle] = entry;
        if (const auto canonical = ProcessRelationship::canonicalBundleId(bundle); !canonical.empty() && canonical != bundle) {
            cacheByBundle_[canonical] = entry;
        }
    }
}

std::optional<AppMenuShortcutHelper::PendingRead> AppMenuShortcutHelper::beginRead(PID pid, const std::string& bundleId,
                                                                                   const std::string& appName) {
    if (pid <= 0 || bundleId.empty()) return std::nullopt;
    if (isIgnored(bundleId, appName, std::nullopt)) return std::nullopt;
    PendingRead read{pid, resolveHost(pid, bundleId), layoutID(), 0};
    const double at = now();
    std::lock_guard guard(lock_);
    if (const auto it = cacheByPID_.find(read.host);
        it != cacheByPID_.end() && isFresh(it->second, at, read.layout) && bundlesMatch(it->second.catalog->appBundleId, bundleId)) {
        return std::nullopt;
    }
    if (!inFlightPIDs_.insert(read.host).second) return std::nullopt;
    read.generation = catalogGeneration_;
    return read;
}

void AppMenuShortcutHelper::finishRead(const PendingRead& read, const std::string& bundleId, const std::string& appName,
                                       const std::string& appVersion) {
    auto commands = fetch(read.host, bundleId, appName, appVersion, read.layout);
    auto catalog = std::make_shared<const AppMenuCommandCatalog>(
        AppMenuCommandCatalog::make(bundleId, appName, appVersion, read.layout, now(), std::move(commands)));
    // Said once per application and again when the count changes: what learning can match there.
    bool announce = false;
    {
        std::lock_guard guard(lock_);
        const auto [it, added] = loggedCommandCounts_.try_emplace(bundleId, catalog->commands.size());
        announce = added || it->second != catalog->commands.size();
        it->second = catalog->commands.size();
    }
    if (announce) {
        FenroLog::info("AppMenu", fmt::format("the menus of {} (pid {}) list {} commands with a shortcut", platform::KnownApplicationNames::ownName(bundleId), read.host,
                                              catalog->commands.size()));
    }
    std::lock_guard guard(lock_);
    inFlightPIDs_.erase(read.host);
    // A read overtaken by a switch, a quit or a layout change is not kept.
    if (catalogGeneration_ != read.generation) return;
    if (activePID_ != 0 && activePID_ != read.pid && activePID_ != read.host) return;
    store(CacheEntry{read.host, std::move(catalog), read.generation}, read.pid, {bundleId});
}

void AppMenuShortcutHelper::prefetchCatalogAsync(PID pid, const std::string& bundleId, const std::string& appName,
                                                 const std::string& appVersion) {
    const auto read = beginRead(pid, bundleId, appName);
    if (!read) return;
    fetchQueue_.async([weak = weak_from_this(), read = *read, bundleId, appName, appVersion] {
        if (const auto self = weak.lock()) self->finishRead(read, bundleId, appName, appVersion);
    });
}

void AppMenuShortcutHelper::prefetchCatalogSoon(PID pid, std::string bundleId, std::string appName, std::string appVersion) {
    if (pid <= 0 || bundleId.empty()) return;
    fetchQueue_.async([weak = weak_from_this(), pid, bundleId = std::move(bundleId), appName = std::move(appName),
                       appVersion = std::move(appVersion)] {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto read = self->beginRead(pid, bundleId, appName)) self->finishRead(*read, bundleId, appName, appVersion);
    });
}

std::shared_ptr<const AppMenuCommandCatalog> AppMenuShortcutHelper::cachedCatalogIfFresh(PID pid, const std::optional<std::string>& bundleId,
                                                                                          double at, bool resolveHostPID) const {
    const std::string layout = layoutID();
    std::vector<PID> candidates{pid};
    if (resolveHostPID) {
        if (const PID host = resolveHost(pid, bundleId); host != pid) candidates.push_back(host);
    }
    const bool hasBundle = bundleId && !bundleId->empty();
    std::lock_guard guard(lock_);
    for (PID candidate : candidates) {
        if (candidate <= 0) continue;
        const auto it = cacheByPID_.find(candidate);
        if (it == cacheByPID_.end() || !isFresh(it->second, at, layout)) continue;
        if (!hasBundle || bundlesMatch(it->second.catalog->appBundleId, *bundleId)) return it->second.catalog;
    }
    if (!hasBundle) return nullptr;
    for (const std::string& key : {*bundleId, ProcessRelationship::canonicalBundleId(*bundleId)}) {
        if (key.empty()) continue;
        if (const auto it = cacheByBundle_.find(key); it != cacheByBundle_.end() && isFresh(it->second, at, layout)) {
            return it->second.catalog;
        }
    }
    return nullptr;
}

std::vector<AppMenuCommand> AppMenuShortcutHelper::cachedMenuCommands(PID pid, const std::optional<std::string>& bundleId, double at) const {
    const auto catalog = cachedCatalogIfFresh(pid, bundleId, at, false);
    return catalog ? catalog->commands : std::vector<AppMenuCommand>{};
}

std::optional<AppMenuCommandCatalog> AppMenuShortcutHelper::loadCatalog(PID pid, const std::optional<std::string>& bundleId) {
    if (auto cached = cachedCatalogIfFresh(pid, bundleId, now(), true)) return *cached;
    const PID host = resolveHost(pid, bundleId);
    const auto workspace = platform::services()->workspace;
    std::optional<platform::RunningApplication> app;
    if (workspace) {
        app = workspace->application(host);
        if (!app) app = workspace->application(pid);
    }
    std::string bundle = bundleId.value_or("");
    std::string name = bundle;
    std::optional<std::string> executable;
    if (app) {
        if (app->bundleIdentifier && !app->bundleIdentifier->empty()) bundle = *app->bundleIdentifier;
        name = app->localizedName.value_or(bundle);
        if (app->executablePath) executable = std::filesystem::path(*app->executablePath).filename().string();
    }
    if (isIgnored(bundle.empty() ? std::nullopt : std::optional(bundle), name, executable)) return std::nullopt;
    const std::string layout = layoutID();
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        generation = catalogGeneration_;
    }
    auto catalog = std::make_shared<const AppMenuCommandCatalog>(
        AppMenuCommandCatalog::make(bundle, name, "", layout, now(), fetch(host, bundle, name, "", layout)));
    std::lock_guard guard(lock_);
    if (catalogGeneration_ == generation) {
        std::vector<std::string> bundles{bundle};
        if (bundleId && !bundleId->empty() && *bundleId != bundle) bundles.push_back(*bundleId);
        store(CacheEntry{host, catalog, generation}, pid, bundles);
    }
    return *catalog;
}

AppMenuLookupResult AppMenuShortcutHelper::lookupCommandForTitle(std::string_view title, PID pid, const std::optional<std::string>& bundleId) {
    const std::string trimmed = UnicodeText::trimmed(title);
    if (trimmed.empty() || pid <= 0) return AppMenuLookupResult::none();
    const auto catalog = loadCatalog(pid, bundleId);
    return catalog ? catalog->lookupByTitle(trimmed) : AppMenuLookupResult::none();
}

std::optional<ShortcutAction> AppMenuShortcutHelper::lookupShortcutForTitle(std::string_view title, PID pid) {
    const auto found = lookupCommandForTitle(title, pid, std::nullopt);
    if (found.commands.empty() || !found.commands.front().canonicalKey) return std::nullopt;
    const auto key = *found.commands.front().canonicalKey;
    if (found.kind == AppMenuLookupResult::Kind::ambiguous &&
        !std::ranges::all_of(found.commands, [&](const AppMenuCommand& c) { return c.canonicalKey == key; })) {
        return std::nullopt;
    }
    return key.shortcutAction();
}

AppMenuLookupResult AppMenuShortcutHelper::lookupCommandByShortcut(const CanonicalShortcutKey& key, PID pid,
                                                                    const std::optional<std::string>& bundleId) {
    if (pid < 1) return AppMenuLookupResult::none();
    const auto catalog = loadCatalog(pid, bundleId);
    return catalog ? catalog->lookupByShortcut(key) : AppMenuLookupResult::none();
}

std::optional<ShortcutAction> AppMenuShortcutHelper::closeWindowShortcut(PID pid, const std::optional<std::string>& bundleId) {
    if (pid <= 0) return std::nullopt;
    const auto catalog = loadCatalog(pid, bundleId);
    const auto command = catalog ? AppCloseCapability::findCloseWindowCommand(catalog->commands) : std::nullopt;
    return command && command->canonicalKey ? command->canonicalKey->shortcutAction() : std::nullopt;
}

std::optional<ShortcutAction> AppMenuShortcutHelper::closeTabShortcut(PID pid, const std::optional<std::string>& bundleId) {
    if (pid <= 0) return std::nullopt;
    const auto catalog = loadCatalog(pid, bundleId);
    const auto command = catalog ? AppCloseCapability::findCloseTabCommand(catalog->commands) : std::nullopt;
    return command && command->canonicalKey ? command->canonicalKey->shortcutAction() : std::nullopt;
}

void AppMenuShortcutHelper::handleApplicationActivated(PID pid) {
    std::lock_guard guard(lock_);
    if (activePID_ != pid) ++catalogGeneration_;
    activePID_ = pid;
}

void AppMenuShortcutHelper::invalidateCache(PID pid, const std::optional<std::string>& bundleId) {
    std::lock_guard guard(lock_);
    if (const auto it = cacheByPID_.find(pid); it != cacheByPID_.end()) {
        const std::string bundle = it->second.catalog->appBundleId;
        cacheByPID_.erase(it);
        for (const std::string& key : {bundle, ProcessRelationship::canonicalBundleId(bundle)}) {
            if (key.empty()) continue;
            if (const auto entry = cacheByBundle_.find(key); entry != cacheByBundle_.end() && entry->second.pid == pid) {
                cacheByBundle_.erase(entry);
            }
        }
    }
    if (bundleId && !bundleId->empty()) {
        cacheByBundle_.erase(*bundleId);
        if (const auto canonical = ProcessRelationship::canonicalBundleId(*bundleId); !canonical.empty()) cacheByBundle_.erase(canonical);
    }
    if (bundleId && !bundleId->empty()) {
        fullCacheByBundle_.erase(ExclusionText::lowercased(*bundleId));
        fullCacheByBundle_.erase(ExclusionText::lowercased(ProcessRelationship::canonicalBundleId(*bundleId)));
    }
    inFlightPIDs_.erase(pid);
    ++catalogGeneration_;
}

void AppMenuShortcutHelper::invalidateAllCaches() {
    std::lock_guard guard(lock_);
    cacheByPID_.clear();
    cacheByBundle_.clear();
    fullCacheByBundle_.clear();
    inFlightPIDs_.clear();
    ++catalogGeneration_;
}

AppMenuSnapshotStore& AppMenuShortcutHelper::snapshotStore() const {
    return environment_.snapshotStore ? *environment_.snapshotStore : AppMenuSnapshotStore::shared();
}

namespace {

using platform::AccessibilityElement;

constexpr int fullMaxDepth = 7;
constexpr std::size_t fullMaxEntries = 1500;
constexpr std::size_t fullMaxVisits = 3500;
constexpr double fullBudget = 0.6;

bool isLibraryMenu(const std::string& component) {
    static const std::set<std::string, std::less<>> names{"bookmarks", "书签", "書籤", "ブックマーク", "history", "历史记录", "歷史記錄", "履歴"};
    return names.contains(ExclusionText::lowercased(component));
}

struct FullWalk {
    platform::Accessibility& ax;
    const std::string& bundleId;
    const std::string& appName;
    double deadline;
    std::vector<AppMenuItemEntry> entries;
    std::size_t visits = 0;

    bool exhausted() const { return entries.size() >= fullMaxEntries || visits >= fullMaxVisits || monotonicNowSeconds() >= deadline; }

    std::vector<AccessibilityElement> children(const AccessibilityElement& element) {
        ax.setMessagingTimeout(element, MenuBarReader::messagingTimeout);
        const auto value = ax.attributeValue(element, "AXChildren");
        return value ? value->asElements().value_or(std::vector<AccessibilityElement>{}) : std::vector<AccessibilityElement>{};
    }

    std::pair<std::optional<std::string>, std::vector<AccessibilityElement>> roleAndChildren(const AccessibilityElement& element) {
        if (monotonicNowSeconds() >= deadline) return {};
        ax.setMessagingTimeout(element, MenuBarReader::messagingTimeout);
        const auto role = ax.attributeValue(element, "AXRole");
        if (!role) {
            const auto error = role.error();
            if (error == platform::AccessibilityError::apiDisabled || error == platform::AccessibilityError::cannotComplete ||
                error == platform::AccessibilityError::invalidUIElement) {
                return {};
            }
        }
        std::optional<std::string> text;
        if (role && role->asString()) text = *role->asString();
        if (monotonicNowSeconds() >= deadline) return {text, {}};
        return {text, children(element)};
    }

    void collect(const AccessibilityElement& menu, const std::vector<std::string>& path, int depth) {
        if (depth > fullMaxDepth || exhausted()) return;
        auto items = children(menu);
        if (depth >= 2 && std::ranges::any_of(path, isLibraryMenu) && items.size() > 40) items.resize(40);
        for (const auto& child : items) {
            if (exhausted()) return;
            ++visits;
            const auto item = MenuBarReader::readMenuItemAttributes(child, deadline);
            if (item.title.empty() || AppMenuCommandCatalog::isSkippedSystemSubmenu(item.title, false)) continue;
            auto childPath = path;
            childPath.push_back(item.title);
            bool submenu = false;
            for (const auto& sub : children(child)) {
                if (monotonicNowSeconds() >= deadline) break;
                const auto [role, grandchildren] = roleAndChildren(sub);
                if (role == "AXMenu" || !grandchildren.empty()) {
                    collect(sub, childPath, depth + 1);
                    submenu = true;
                }
            }
            if (submenu) continue;
            const auto key = canonicalKeyFromMenuItem(item.virtualKey, item.glyph, item.commandCharacter, item.modifiers);
            if (AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(childPath, item.title, key.has_value())) continue;
            entries.push_back(AppMenuItemEntry::make(bundleId, appName, childPath, item.title, key, std::nullopt, item.isEnabled));
        }
    }
};

} // namespace

std::vector<AppMenuItemEntry> AppMenuShortcutHelper::readFullMenuEntries(PID pid, const std::string& bundleId, const std::string& appName) {
    const auto ax = platform::services()->accessibility;
    if (pid < 1 || !ax) return {};
    const auto app = platform::Accessibility::applicationElement(pid);
    ax->setMessagingTimeout(app, 0.3);
    const auto bar = ax->attributeValue(app, "AXMenuBar");
    if (!bar || !bar->asElement()) return {};
    FullWalk walk{*ax, bundleId, appName, monotonicNowSeconds() + fullBudget, {}, 0};
    const auto items = walk.children(*bar->asElement());
    for (std::size_t position = 0; position < items.size(); ++position) {
        if (walk.exhausted()) break;
        ++walk.visits;
        const auto item = MenuBarReader::readMenuItemAttributes(items[position], walk.deadline);
        if (item.title.empty() || AppMenuCommandCatalog::isSkippedSystemSubmenu(item.title, position == 0)) continue;
        for (const auto& menu : walk.children(items[position])) walk.collect(menu, {item.title}, 1);
    }
    return std::move(walk.entries);
}

std::optional<RunningMenuHostInfo> AppMenuShortcutHelper::resolveRunningHost(std::string_view bundleId, std::string_view appNameHint) {
    const auto workspace = platform::services()->workspace;
    if (!workspace) return std::nullopt;
    std::vector<platform::RunningApplication> apps;
    for (auto& app : workspace->runningApplications()) {
        if (!app.isTerminated && app.activationPolicy == platform::ActivationPolicy::regular && app.pid >= 1) apps.push_back(std::move(app));
    }
    const std::string wanted(bundleId);
    const std::string canonical = ProcessRelationship::canonicalBundleId(wanted);
    const platform::RunningApplication* found = nullptr;
    for (const auto& app : apps) {
        if (app.bundleIdentifier && platform::sameApplicationIdentifier(*app.bundleIdentifier, wanted)) {
            found = &app;
            break;
        }
    }
    if (!found) {
        for (const auto& app : apps) {
            if (!app.bundleIdentifier || app.bundleIdentifier->empty()) continue;
            const std::string own = ProcessRelationship::canonicalBundleId(*app.bundleIdentifier);
            if (ExclusionText::equalsIgnoringCase(own, canonical) || *app.bundleIdentifier == wanted || own == wanted ||
                canonical == *app.bundleIdentifier) {
                found = &app;
                break;
            }
        }
    }
    if (!found) return std::nullopt;
    return RunningMenuHostInfo{found->pid, found->bundleIdentifier.value_or(wanted), found->localizedName.value_or(std::string(appNameHint)), ""};
}

FullMenuLoadOutcome AppMenuShortcutHelper::fetchFullMenuCatalog(std::string_view rawBundleId, std::string_view hint, bool forceRefresh,
                                                                double at) {
    using Kind = FullMenuLoadOutcome::Kind;
    const std::string bundle = UnicodeText::trimmed(rawBundleId);
    const std::string trimmedHint = UnicodeText::trimmed(hint);
    std::string name = trimmedHint.empty() ? bundle : trimmedHint;
    if (bundle.empty() || bundle == "*") return {Kind::empty, std::nullopt, bundle, name};
    const std::string layout = layoutID();
    const std::string canonical = ProcessRelationship::canonicalBundleId(bundle);
    if (!forceRefresh) {
        std::lock_guard guard(lock_);
        for (const std::string& key : {ExclusionText::lowercased(bundle), ExclusionText::lowercased(canonical)}) {
            if (key.empty()) continue;
            const auto it = fullCacheByBundle_.find(key);
            if (it != fullCacheByBundle_.end() && it->second.keyboardLayoutID == layout && at - it->second.catalog.capturedAt < 60 &&
                !it->second.catalog.entries.empty()) {
                return {Kind::live, it->second.catalog, {}, {}};
            }
        }
    }
    auto offline = [&](Kind otherwise, std::string outBundle, std::string outName) -> FullMenuLoadOutcome {
        if (auto snapshot = snapshotStore().loadSnapshot(bundle, at)) return {Kind::offlineSnapshot, std::move(snapshot), {}, {}};
        return {otherwise, std::nullopt, std::move(outBundle), std::move(outName)};
    };
    const auto host = environment_.runningHostResolver ? environment_.runningHostResolver(bundle) : resolveRunningHost(bundle, name);
    if (!host || host->pid < 1) return offline(Kind::appNotRunning, bundle, name);
    bool permitted = true;
    if (environment_.axPermissionChecker) {
        permitted = environment_.axPermissionChecker();
    } else if (!environment_.fullCatalogFetcher) {
        const auto services = platform::services();
        permitted = !UIElementInspector::isLiveAccessRefused() && services->accessibility && services->permissions &&
                    services->permissions->isGranted(platform::PermissionKind::accessibility);
    }
    if (!permitted) return offline(Kind::permissionDenied, {}, {});
    if (!host->appName.empty()) name = host->appName;
    auto entries = environment_.fullCatalogFetcher ? environment_.fullCatalogFetcher(host->pid, host->bundleId, name, host->appVersion, layout)
                                                   : readFullMenuEntries(host->pid, host->bundleId, name);
    if (entries.empty()) {
        // An application that exports no menus is read through the accessibility bus; where the
        // desktop keeps that off, the person is told so rather than that the menus are empty.
        if (!environment_.fullCatalogFetcher) {
            const auto ax = platform::services()->accessibility;
            if (const auto why = ax ? ax->unavailableReason() : std::nullopt) {
                FenroLog::warning("AppMenu", fmt::format("The menus of {} (pid {}) cannot be read: it exports none and {}", platform::KnownApplicationNames::ownName(host->bundleId),
                                                         host->pid, *why));
                return offline(Kind::permissionDenied, {}, {});
            }
        }
        return offline(Kind::empty, host->bundleId, name);
    }
    auto catalog = AppMenuFullCatalog::make(host->bundleId, name, host->appVersion, at, false, std::move(entries));
    {
        std::lock_guard guard(lock_);
        for (const std::string& key : {ExclusionText::lowercased(bundle), ExclusionText::lowercased(host->bundleId),
                                       ExclusionText::lowercased(canonical)}) {
            if (!key.empty()) fullCacheByBundle_[key] = FullCacheEntry{catalog, layout};
        }
    }
    if (!isIgnored(host->bundleId, name, std::nullopt)) snapshotStore().saveSnapshotAsync(catalog, at);
    return {Kind::live, std::move(catalog), {}, {}};
}

void AppMenuShortcutHelper::fetchFullMenuCatalogAsync(std::string bundleId, std::string appNameHint, bool forceRefresh,
                                                      std::function<void(FullMenuLoadOutcome)> completion) {
    fetchQueue_.async([weak = weak_from_this(), bundleId = std::move(bundleId), hint = std::move(appNameHint), forceRefresh,
                       completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self) return;
        auto outcome = self->fetchFullMenuCatalog(bundleId, hint, forceRefresh, self->now());
        platform::MainLoop::shared().post([completion, outcome = std::move(outcome)] { completion(outcome); });
    });
}

} // namespace morvane
