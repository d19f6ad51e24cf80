#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/RuntimeStorage.hpp"

#include <cstdlib>

namespace morvane::app {

namespace fs = std::filesystem;

std::variant<fs::path, AppUpdateInstallError> AppUpdateInstaller::resolveInstallTarget(const fs::path& installRoot,
                                                                                      const std::function<bool(const fs::path&)>& isWritable,
                                                                                      const std::function<bool(const fs::path&)>& fileExists) {
    const auto denied = AppUpdateInstallError::of(AppUpdateInstallError::Kind::permissionDenied);
    const fs::path root = installRoot.lexically_normal();
    const std::string path = root.string();
    if (path.empty() || root == root.root_path()) return denied;
    // What a package manager owns is never replaced from here.
    if (path == "/usr" || path.starts_with("/usr/")) return denied;
    // Only a tree this program installed: a build tree or a copy run from elsewhere has no
    // identity file of ours.
    const auto identity = ReleaseTree::readIdentity(root);
    if (!identity || identity->id != expectedBundleIdentifier()) return denied;
    if (!isWritable(root.parent_path())) return denied;
    if (fileExists(root) && !isWritable(root)) return denied;
    return root;
}

fs::path AppUpdateInstaller::currentInstallRoot() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path().parent_path();
}

std::optional<fs::path> AppUpdateInstaller::defaultUpdatesCacheDirectory() {
    if (RuntimeStorage::isTestProcess()) return std::nullopt;
    fs::path base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = fs::path(home) / ".cache";
    } else {
        return std::nullopt;
    }
    return base / "fenro" / "Updates";
}

void AppUpdateInstaller::purgeCachedArtifacts(const AppUpdateDownloadRequest& request, const fs::path& cacheDirectory) {
    const auto [part, meta] = partialDownloadPaths(request, cacheDirectory / "FenroUpdate.tar.gz", cacheDirectory);
    removePartialDownloadFiles(part, meta);
}

int AppUpdateInstaller::purgeStaleRecoveryBackups(const fs::path& installRoot) {
    const auto identity = ReleaseTree::readIdentity(installRoot);
    if (!identity || identity->id != expectedBundleIdentifier()) return 0;
    std::error_code error;
    fs::directory_iterator entries(installRoot.parent_path(), error);
    if (error) return 0;
    int count = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (entry.path() == installRoot || !name.starts_with(".Fenro-Recovery.")) continue;
        std::error_code removal;
        fs::remove_all(entry.path(), removal);
        if (removal) {
            FenroLog::warning("Updater", "cleaning up leftover update recovery folders failed (" + name + "): " + removal.message());
        } else {
            ++count;
        }
    }
    if (count > 0) FenroLog::info("Updater", "cleaned up at start: " + std::to_string(count) + " old .Fenro-Recovery backup folders");
    return count;
}

} // namespace morvane::app
