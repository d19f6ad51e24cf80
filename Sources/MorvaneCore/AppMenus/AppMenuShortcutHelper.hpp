#pragma once

#include "MorvaneCore/AppMenus/AppMenuCommandCatalog.hpp"
#include "Platform/Identifiers.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvane {

// The process-wide cache of application menu catalogs. Reading a menu bar is slow, so the event
// tap only ever asks the cache (`cachedCatalogIfFresh`, one short lock) and asks for a read in
// the background (`prefetchCatalogAsync`) when nothing fresh is there.
class AppMenuShortcutHelper {
public:
    static constexpr double freshnessLimit = 300; // seconds of uptime a catalog is used for

    // Reads one application's menu catalog (slow; runs on the helper's own queue). None when the
    // menus cannot be read.
    using Reader = std::function<std::optional<AppMenuCommandCatalog>(platform::ProcessID pid, const std::string& bundleId,
                                                                      const std::string& appName, const std::string& appVersion)>;

    static AppMenuShortcutHelper& shared();
    explicit AppMenuShortcutHelper(Reader reader);
    ~AppMenuShortcutHelper();
    AppMenuShortcutHelper(const AppMenuShortcutHelper&) = delete;
    AppMenuShortcutHelper& operator=(const AppMenuShortcutHelper&) = delete;

    // The cached catalog of the process, else of its bundle identifier, while younger than the
    // freshness limit at `now` (uptime). Reads only the cache. `resolveMenuHost`: a helper
    // process's catalog is looked up under the identifier of its host application too.
    std::shared_ptr<const AppMenuCommandCatalog> cachedCatalogIfFresh(platform::ProcessID pid, const std::optional<std::string>& bundleId,
                                                              double now, bool resolveMenuHost) const;
    // Returns at once; reads the catalog on the helper's queue unless a fresh one is cached or a
    // read of that process is already under way.
    void prefetchCatalogAsync(platform::ProcessID pid, const std::string& bundleId, const std::string& appName,
                              const std::string& appVersion);
    // Puts a catalog in the cache (a read that finished, or a test's fixture).
    void store(platform::ProcessID pid, AppMenuCommandCatalog catalog);
    // Waits for the reads under way.
    void drain();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace morvane
