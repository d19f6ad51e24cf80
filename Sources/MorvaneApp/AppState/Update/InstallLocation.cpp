#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvane::app {

namespace fs = std::filesystem;

namespace {

// Owned by this user (or the system) and writable by nobody else.
bool isPrivateFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The pid in ".fenro.new.<pid>" or ".fenro.new.<pid>.<random>", when that process still runs.
bool belongsToALiveProcess(const std::string& name) {
    constexpr std::string_view prefix = ".fenro.new.";
    const std::string rest = name.substr(prefix.size());
    const std::string digits = rest.substr(0, rest.find('.'));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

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
    // Another user who can write beside the tree could swap in a tree of their own between our
    // checks and the helper's rename.
    if (!isPrivateFolder(root.parent_path())) return denied;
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
    // Files another program of this install is writing now are its own to finish.
    try {
        const auto lock = lockPartialDownload(part, {}, nullptr);
        if (lock) {
            removePartialDownloadFiles(part, meta);
            // Removed while held: a program waiting for it finds it unnamed and makes a new one.
            ::unlink(partialDownloadLockPath(part).c_str());
        }
    } catch (const AppUpdateInstallFailure&) {
        // No lock could be made (the folder is gone): nothing to remove either.
    }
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
        if (entry.path() == installRoot) continue;
        // A tree the helper of a live update still works on is left to it.
        const bool unusedNewTree = name.starts_with(".fenro.new.") && !belongsToALiveProcess(name);
        if (!name.starts_with(".Fenro-Recovery.") && !unusedNewTree) continue;
        std::error_code removal;
        fs::remove_all(entry.path(), removal);
        if (removal) {
            FenroLog::warning("Updater", "清理旧版更新恢复残留目录失败 (" + name + "): " + removal.message());
        } else {
            ++count;
        }
    }
    if (count > 0) FenroLog::info("Updater", "启动期已清理 " + std::to_string(count) + " 个历史 .Fenro-Recovery 备份目录");
    return count;
}

namespace {

// Whether a process a staging mark names ("<pid> <start ticks>") still runs: the same pid with
// the same start time (a pid taken over since is not it).
bool markedProcessRuns(const fs::path& mark) {
    std::ifstream in(mark);
    long long pid = 0;
    unsigned long long start = 0;
    if (!(in >> pid) || pid <= 0 || pid > 4'194'304) return false;
    const bool hasStart = static_cast<bool>(in >> start);
    const auto running = AppUpdateInstaller::processStartTime(static_cast<int>(pid));
    return running && (!hasStart || *running == start);
}

constexpr const char* stagingMarks[] = {"owner", "helper"};

// Removes a staging folder with its marks last: a removal cut short (the program quitting while
// it runs, as a start that hands an update over does) leaves a folder that still names its ended
// makers, which the next start removes at once rather than a day later.
bool removeStagingFolder(const fs::path& folder) {
    std::vector<fs::path> contents;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename();
        if (name != stagingMarks[0] && name != stagingMarks[1]) contents.push_back(it->path());
    }
    for (const auto& path : contents) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::error_code removal;
    fs::remove_all(folder, removal);
    return !removal;
}

} // namespace

void AppUpdateInstaller::markStagingOwner(const fs::path& staging) {
    const auto start = processStartTime(static_cast<int>(::getpid()));
    std::ofstream out(staging / "owner", std::ios::trunc);
    out << ::getpid();
    if (start) out << ' ' << *start;
    out << '\n';
}

std::optional<fs::path> AppUpdateInstaller::interruptedUpdateTree(const fs::path& installRoot, const std::optional<std::string>& publicKey) {
    const auto key = publicKey ? parseEd25519PublicKey(*publicKey) : std::nullopt;
    const auto installed = ReleaseTree::readIdentity(installRoot);
    if (!key || !installed || installed->id != expectedBundleIdentifier()) return std::nullopt;
    std::error_code error;
    fs::directory_iterator entries(installRoot.parent_path(), error);
    if (error) return std::nullopt;
    std::optional<fs::path> newest;
    std::string newestVersion = installed->version;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".fenro.new.") || belongsToALiveProcess(name)) continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const auto identity = ReleaseTree::readIdentity(entry.path());
        if (!identity || identity->id != expectedBundleIdentifier() || !WhatsNewTracker::isNewer(identity->version, newestVersion)) continue;
        try {
            ReleaseTree::verifyTreeSignature(entry.path(), *key, sanitizedTeamIdentifier(currentBundleTeamIdentifier(installRoot)));
            ReleaseTree::validateInstallTree(entry.path(), expectedBundleIdentifier(), identity->version);
        } catch (const AppUpdateInstallFailure& failure) {
            FenroLog::warning("Updater", "a tree an interrupted update left is not used (" + name + "): " + failure.error.description());
            continue;
        }
        newest = entry.path();
        newestVersion = identity->version;
    }
    return newest;
}

int AppUpdateInstaller::purgeStaleStagingDirectories(const fs::path& temporaryDirectory, double maximumAgeSeconds) {
    std::error_code error;
    fs::directory_iterator entries(temporaryDirectory, error);
    if (error) return 0;
    const auto now = std::chrono::system_clock::now();
    int count = 0;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("FenroUpdate-")) continue;
        // Ours only: a real folder (not a link) of this user.
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // A folder whose program and helper are both gone is nobody's: it goes at once. One a
        // process still works in stays; one without marks waits out the whole age.
        bool marked = false;
        bool inUse = false;
        for (const char* mark : stagingMarks) {
            struct stat markInfo {};
            if (::lstat((entry.path() / mark).c_str(), &markInfo) != 0 || !S_ISREG(markInfo.st_mode)) continue;
            marked = true;
            inUse = inUse || markedProcessRuns(entry.path() / mark);
        }
        if (inUse) continue;
        const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtime));
        if (!marked && std::chrono::duration<double>(now - changed).count() < maximumAgeSeconds) continue;
        if (removeStagingFolder(entry.path())) ++count;
    }
    if (count > 0) FenroLog::info("Updater", "Removed " + std::to_string(count) + " leftover update staging folders");
    return count;
}

} // namespace morvane::app
