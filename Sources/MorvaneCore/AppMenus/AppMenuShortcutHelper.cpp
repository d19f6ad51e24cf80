#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"

#include "MorvaneCore/Windows/ProcessRelationship.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <map>
#include <mutex>
#include <set>

namespace morvane {

struct AppMenuShortcutHelper::Core {
    explicit Core(Reader r) : reader(std::move(r)) {}

    Reader reader;
    mutable std::mutex mutex;
    // Shared, so that a reader on the tap thread takes a reference, not a copy.
    std::map<platform::ProcessID, std::shared_ptr<const AppMenuCommandCatalog>> byProcess;
    std::map<std::string, std::shared_ptr<const AppMenuCommandCatalog>, std::less<>> byBundle;
    std::set<platform::ProcessID> reading;
    platform::SerialQueue queue{"fenro.menu-catalogs"}; // last: destroyed first
};

AppMenuShortcutHelper& AppMenuShortcutHelper::shared() {
    // Walking other applications' menu bars needs the accessibility menus, which this desktop
    // does not offer yet: every read answers none, so nothing is learned until it does.
    static auto* helper = new AppMenuShortcutHelper([](platform::ProcessID, const std::string&, const std::string&,
                                                       const std::string&) { return std::optional<AppMenuCommandCatalog>(); });
    return *helper;
}

AppMenuShortcutHelper::AppMenuShortcutHelper(Reader reader) : core_(std::make_shared<Core>(std::move(reader))) {}
AppMenuShortcutHelper::~AppMenuShortcutHelper() { drain(); }

std::shared_ptr<const AppMenuCommandCatalog> AppMenuShortcutHelper::cachedCatalogIfFresh(platform::ProcessID pid,
                                                                                         const std::optional<std::string>& bundleId,
                                                                                         double now, bool resolveMenuHost) const {
    auto fresh = [now](const std::shared_ptr<const AppMenuCommandCatalog>& catalog) { return now - catalog->capturedAt < freshnessLimit; };
    std::scoped_lock guard(core_->mutex);
    if (auto found = core_->byProcess.find(pid); found != core_->byProcess.end() && fresh(found->second)) return found->second;
    if (!bundleId) return nullptr;
    if (auto found = core_->byBundle.find(*bundleId); found != core_->byBundle.end() && fresh(found->second)) return found->second;
    if (resolveMenuHost) {
        const std::string host = ProcessRelationship::canonicalBundleId(*bundleId);
        if (host != *bundleId) {
            if (auto found = core_->byBundle.find(host); found != core_->byBundle.end() && fresh(found->second)) return found->second;
        }
    }
    return nullptr;
}

void AppMenuShortcutHelper::prefetchCatalogAsync(platform::ProcessID pid, const std::string& bundleId, const std::string& appName,
                                                 const std::string& appVersion) {
    {
        std::scoped_lock guard(core_->mutex);
        if (core_->reading.contains(pid)) return;
        if (auto found = core_->byProcess.find(pid);
            found != core_->byProcess.end() && platform::clock().uptime() - found->second->capturedAt < freshnessLimit) {
            return;
        }
        core_->reading.insert(pid);
    }
    core_->queue.async([this, pid, bundleId, appName, appVersion] {
        auto catalog = core_->reader ? core_->reader(pid, bundleId, appName, appVersion) : std::nullopt;
        if (catalog) store(pid, std::move(*catalog));
        std::scoped_lock guard(core_->mutex);
        core_->reading.erase(pid);
    });
}

void AppMenuShortcutHelper::store(platform::ProcessID pid, AppMenuCommandCatalog catalog) {
    auto shared = std::make_shared<const AppMenuCommandCatalog>(std::move(catalog));
    std::scoped_lock guard(core_->mutex);
    if (!shared->appBundleId.empty()) core_->byBundle[shared->appBundleId] = shared;
    core_->byProcess[pid] = std::move(shared);
}

void AppMenuShortcutHelper::drain() { core_->queue.drain(); }

} // namespace morvane
