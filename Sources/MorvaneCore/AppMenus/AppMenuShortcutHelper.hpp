#pragma once

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/ObserverID.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace morvane::platform {
class KeyboardLayout;
class Workspace;
} // namespace morvane::platform

namespace morvane {

class AppMenuSnapshotStore;

// The running application whose menu bar a full menu is read from.
struct RunningMenuHostInfo {
    platform::ProcessID pid = 0;
    std::string bundleId;
    std::string appName;
    std::string appVersion;
    bool operator==(const RunningMenuHostInfo&) const = default;
};

// The answer of a full menu load: the catalog (live or from memory, or the offline snapshot) or
// why there is none.
struct FullMenuLoadOutcome {
    enum class Kind { live, offlineSnapshot, appNotRunning, empty, permissionDenied };
    Kind kind = Kind::empty;
    std::optional<AppMenuFullCatalog> catalog;
    std::string bundleId;
    std::string appName;
    bool operator==(const FullMenuLoadOutcome&) const = default;
};

// The engine's one service for other applications' menu commands: a catalog per application read
// from its live menu bar, prefetched when it comes to the front, answered from memory while fresh
// (60 s with commands, 3 s without, and only under the layout it was read with) and dropped when
// the application quits, another comes to the front mid-read or the layout changes. One plain
// lock guards the caches and is never held across a menu read.
class AppMenuShortcutHelper : public std::enable_shared_from_this<AppMenuShortcutHelper> {
public:
    using PID = platform::ProcessID;
    using Fetcher = std::function<std::vector<AppMenuCommand>(PID host, const std::string& bundleId, const std::string& appName,
                                                              const std::string& appVersion, const std::string& layoutID)>;
    using IgnoredCheck = std::function<bool(std::optional<std::string> bundleId, std::optional<std::string> processName,
                                            std::optional<std::string> executableName)>;

    static constexpr double cacheTTL = 60;
    static constexpr double emptyCacheTTL = 3;

    // The process's helper over the live menu reader, the configuration and the installed clock.
    static AppMenuShortcutHelper& shared();

    // Operations a test replaces; unset ones take the live behaviour.
    struct Environment {
        Fetcher catalogFetcher;
        IgnoredCheck ignoredAppChecker;
        std::function<std::string()> layoutIdentifier; // the keyboard layout mapper's when unset
        std::function<double()> now;                    // wall-clock seconds
        std::function<PID(PID, const std::optional<std::string>&)> resolveHost;
        std::function<std::vector<AppMenuItemEntry>(PID, const std::string& bundleId, const std::string& appName,
                                                    const std::string& appVersion, const std::string& layoutID)>
            fullCatalogFetcher;
        std::function<std::optional<RunningMenuHostInfo>(const std::string& bundleId)> runningHostResolver;
        std::function<bool()> axPermissionChecker;
        std::shared_ptr<AppMenuSnapshotStore> snapshotStore; // the shared store when unset
    };
    // Warms the keyboard layout mapper up and observes the installed desktop: an activation
    // notes the frontmost process, a quit drops that application's catalogs and a switch of
    // keyboard layouts drops them all (after the mapper read the new layout). The observers hold
    // the helper weakly and are removed with it.
    static std::shared_ptr<AppMenuShortcutHelper> create(Environment environment);
    ~AppMenuShortcutHelper();

    void prefetchCatalogAsync(PID pid, const std::string& bundleId, const std::string& appName, const std::string& appVersion);
    // The same, with every check made on the helper's queue: returns at once whatever the
    // workspace or the configuration cost (for the event tap).
    void prefetchCatalogSoon(PID pid, std::string bundleId, std::string appName, std::string appVersion);
    // Shared, never copied: the event tap reads it for every learned key press. Reads only the
    // cache, except that `resolveHost` may ask the workspace for the host of a helper process.
    std::shared_ptr<const AppMenuCommandCatalog> cachedCatalogIfFresh(PID pid, const std::optional<std::string>& bundleId, double now,
                                                                      bool resolveHost) const;
    std::vector<AppMenuCommand> cachedMenuCommands(PID pid, const std::optional<std::string>& bundleId, double now) const;
    // Reads the menu bar on the calling thread when nothing fresh is cached.
    std::optional<AppMenuCommandCatalog> loadCatalog(PID pid, const std::optional<std::string>& bundleId);
    AppMenuLookupResult lookupCommandForTitle(std::string_view title, PID pid, const std::optional<std::string>& bundleId);
    std::optional<ShortcutAction> lookupShortcutForTitle(std::string_view title, PID pid);
    AppMenuLookupResult lookupCommandByShortcut(const CanonicalShortcutKey& key, PID pid, const std::optional<std::string>& bundleId);
    std::optional<ShortcutAction> closeWindowShortcut(PID pid, const std::optional<std::string>& bundleId);
    std::optional<ShortcutAction> closeTabShortcut(PID pid, const std::optional<std::string>& bundleId);

    void handleApplicationActivated(PID pid);
    void invalidateCache(PID pid, const std::optional<std::string>& bundleId);
    void invalidateAllCaches();
    // The full menu of an application for the menu picker: from memory (60 s, same layout) unless
    // forced, else live from its running host (saved as its snapshot unless the application is
    // excluded from learning), else its offline snapshot, else the reason. `now` is wall seconds.
    FullMenuLoadOutcome fetchFullMenuCatalog(std::string_view bundleId, std::string_view appNameHint, bool forceRefresh, double now);
    // The same on the helper's queue; the completion runs once on the main loop.
    void fetchFullMenuCatalogAsync(std::string bundleId, std::string appNameHint, bool forceRefresh,
                                   std::function<void(FullMenuLoadOutcome)> completion);
    static std::optional<RunningMenuHostInfo> resolveRunningHost(std::string_view bundleId, std::string_view appNameHint);
    // Every command of the process's menu bar, depth first, within 0.6 s, 1,500 entries and 3,500
    // visited items.
    static std::vector<AppMenuItemEntry> readFullMenuEntries(PID pid, const std::string& bundleId, const std::string& appName);

    // Waits for the background reads queued so far.
    void drain() { fetchQueue_.drain(); }

    // Whether a catalog cached for `cached` answers for `asked` (equal or through canonical hosts).
    static bool bundlesMatch(std::string_view cached, std::string_view asked);

private:
    struct CacheEntry {
        PID pid = 0;
        std::shared_ptr<const AppMenuCommandCatalog> catalog;
        std::uint64_t generation = 0;
    };

    struct PendingRead {
        PID pid = 0;
        PID host = 0;
        std::string layout;
        std::uint64_t generation = 0;
    };

    explicit AppMenuShortcutHelper(Environment environment);
    void installObservers();
    // Claims a read of the process's catalog unless a fresh one is cached or one is under way.
    std::optional<PendingRead> beginRead(PID pid, const std::string& bundleId, const std::string& appName);
    void finishRead(const PendingRead& read, const std::string& bundleId, const std::string& appName, const std::string& appVersion);
    std::string layoutID() const;
    double now() const;
    PID resolveHost(PID pid, const std::optional<std::string>& bundleId) const;
    bool isFresh(const CacheEntry& entry, double now, const std::string& layout) const;
    bool isIgnored(const std::optional<std::string>& bundleId, const std::optional<std::string>& name,
                   const std::optional<std::string>& executable) const;
    std::vector<AppMenuCommand> fetch(PID host, const std::string& bundleId, const std::string& name, const std::string& version,
                                      const std::string& layout) const;
    void store(const CacheEntry& entry, PID requested, const std::vector<std::string>& bundles);

    Environment environment_;
    mutable std::mutex lock_;
    std::map<PID, CacheEntry> cacheByPID_;
    std::map<std::string, CacheEntry, std::less<>> cacheByBundle_;
    std::set<PID> inFlightPIDs_;
    // How many commands with a shortcut the last read of each application found, for the log.
    std::map<std::string, std::size_t, std::less<>> loggedCommandCounts_;
    struct FullCacheEntry {
        AppMenuFullCatalog catalog;
        std::string keyboardLayoutID;
    };
    std::map<std::string, FullCacheEntry, std::less<>> fullCacheByBundle_;
    AppMenuSnapshotStore& snapshotStore() const;
    std::uint64_t catalogGeneration_ = 1;
    PID activePID_ = 0;
    platform::SerialQueue fetchQueue_{"com.morvane.fenro.menu-catalog"};
    // Set once by `create`, read by the destructor.
    std::weak_ptr<platform::Workspace> observedWorkspace_;
    platform::ObserverID workspaceObserver_ = 0;
    std::weak_ptr<platform::KeyboardLayout> observedLayout_;
    platform::ObserverID layoutObserver_ = 0;
};

} // namespace morvane
