/*
 * Builds the callbacks that carry out an update on the running Linux system, and the settings they
 * work from. standard() gathers those settings from the process and its environment, and live()
 * copies what each callback needs into it, so the result does not depend on the settings object
 * afterwards. The callbacks cover finding the target, making a staging folder, downloading,
 * verifying and staging the tree, and handing over to a helper. The handover copies the verified
 * tree to the target's volume, writes the helper script, starts it as a separate process and only
 * then asks this program to terminate.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/ProcessRunner.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/utsname.h>
#include <fstream>
#include <future>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace morvane::app {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;

AppUpdateInstallerEnvironment::LiveSettings AppUpdateInstallerEnvironment::LiveSettings::standard() {
    LiveSettings settings;
    settings.installRoot = AppUpdateInstaller::currentInstallRoot();
    settings.allowedDownloadHosts = AppUpdateInstaller::defaultAllowedDownloadHosts();
    settings.cacheDirectory = AppUpdateInstaller::defaultUpdatesCacheDirectory();
    settings.publicKey = AppUpdateInstaller::configuredEd25519PublicKey();
    settings.parentPid = ::getpid();
    std::error_code ignored;
    // With an error code passed in, a failed read leaves this path empty instead of throwing.
    settings.exchangeTool = fs::read_symlink("/proc/self/exe", ignored);
    settings.helperLog = FenroLog::logDirectory() / "updater.log";
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute path counts. With XDG_DATA_HOME=/data the entry is
    // /data/applications/fenro.desktop; with it unset or relative, HOME=/home/u gives
    // /home/u/.local/share/applications/fenro.desktop. If neither is absolute the path stays
    // empty, and the launch step then stages no desktop entry.
    if (data && *data == '/') {
        settings.desktopFile = fs::path(data) / "applications/fenro.desktop";
    } else if (home && *home == '/') {
        settings.desktopFile = fs::path(home) / ".local/share/applications/fenro.desktop";
    }
    settings.retryDelaysNanoseconds = AppUpdateInstaller::defaultRetryDelaysNanoseconds();
    return settings;
}

namespace {

// Starts the helper in a session of its own, detached from this process's terminal and
// streams; it outlives the program.
void spawnHelper(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the helper neither reads from nor writes to a
    // terminal that may be gone by then.
    for (int descriptor : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    platform::ChildSpawnAttributes attributes(POSIX_SPAWN_SETSID);
    std::vector<char*> argv;
    // The pointers borrow from `arguments`, which must stay alive and unchanged until posix_spawn
    // returns. The cast only satisfies the argv type.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn searches no PATH, so the first argument has to be a full path. It reports
    // failure through its return value, not through errno.
    const int result = posix_spawn(&pid, argv[0], &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) throw AppUpdateInstallFailure(Kind::installFailed);
}

// The executable the identity file names; empty without one.
std::string ReleaseTreeIdentityExecutable(const fs::path& root) {
    // A path that isPlainRelativePath rejects also gives the empty string, since the caller joins
    // the result to the install folder. The caller refuses an empty answer for the new tree but
    // replaces an empty one for the old tree with the new name.
    const auto identity = ReleaseTree::readIdentity(root);
    return identity && ReleaseTree::isPlainRelativePath(identity->executable) ? identity->executable : std::string();
}

// Runs `work` on the main thread and returns once it has finished. An empty function is a no-op.
void runOnMainAndWait(const std::function<void()>& work) {
    if (!work) return;
    // On the main thread the work must run directly: posting it and then waiting would block the
    // very loop that has to run it.
    if (platform::MainLoop::isMainThread()) return work();
    std::promise<void> done;
    // Capturing by reference works because this frame stays in place until the promise is set.
    platform::MainLoop::shared().post([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace

// If uname fails the answer is true, so an unknown machine counts as primary. Otherwise only the
// exact name "x86_64" does; "aarch64" gives false.
bool AppUpdateInstaller::detectPrimaryArchitecture() {
    utsname names{};
    if (::uname(&names) != 0) return true;
    return std::string(names.machine) == "x86_64";
}

AppUpdateInstallerEnvironment AppUpdateInstallerEnvironment::live(const LiveSettings& settings) {
    AppUpdateInstallerEnvironment env;
    const AppUpdateTransferOptions transfer{settings.certificateAuthoritiesPEM};
    // The two probes are passed in as functions: the first asks whether this user may write to a
    // path, the second whether it exists, where a lookup error counts as absent.
    env.resolveTarget = [root = settings.installRoot] {
        return AppUpdateInstaller::resolveInstallTarget(
            root, [](const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; },
            [](const fs::path& path) {
                std::error_code error;
                return fs::exists(path, error);
            });
    };
    env.download = [settings, transfer](const std::string& source, const fs::path& destination, const AppUpdateProgress& progress,
                                        const AppUpdateCancelFlag& cancel) {
        // The address is checked against the allowed hosts before any request is built from it.
        if (!AppUpdateInstaller::isSafeHTTPSURL(source, settings.allowedDownloadHosts)) throw AppUpdateInstallFailure(Kind::invalidDownloadURL);
        // This simple form has one candidate address and neither version nor digest. For a source
        // ending in /fenro.tar.gz, partialDownloadPaths would hash the key "||fenro.tar.gz" when a
        // cache folder is set.
        const AppUpdateDownloadRequest request{{source}, std::nullopt, std::nullopt, settings.allowedDownloadHosts};
        AppUpdateInstaller::downloadResumableLive(request, destination, settings.cacheDirectory, transfer, settings.stallTimeoutSeconds,
                                                  settings.retryDelaysNanoseconds, progress, cancel);
    };
    env.downloadResumable = [settings, transfer](const AppUpdateDownloadRequest& request, const fs::path& destination,
                                                 const AppUpdateProgress& progress, const AppUpdateCancelFlag& cancel) {
        AppUpdateInstaller::downloadResumableLive(request, destination, settings.cacheDirectory, transfer, settings.stallTimeoutSeconds,
                                                  settings.retryDelaysNanoseconds, progress, cancel);
    };
    env.purgeCachedDownload = [cache = settings.cacheDirectory](const AppUpdateDownloadRequest& request) {
        if (cache) AppUpdateInstaller::purgeCachedArtifacts(request, *cache);
    };
    env.fetchExpectedSHA256 = [hosts = settings.allowedDownloadHosts, transfer](const std::string& url, const AppUpdateCancelFlag& cancel) {
        return std::optional(AppUpdateInstaller::fetchExpectedSHA256Live(url, hosts, transfer, cancel));
    };
    env.verifyAndStage = [settings](const fs::path& archive, const std::string& version, const fs::path& staging, const AppUpdateCancelFlag& cancel) {
        // The team identifier is read from the installed tree at the moment of staging, not when
        // the environment was built.
        return AppUpdateInstaller::verifyAndStage(archive, version, staging, AppUpdateInstaller::currentBundleTeamIdentifier(settings.installRoot),
                                                  settings.publicKey, cancel);
    };
    env.launchHelperAndTerminate = [settings](const fs::path& stagedTree, const fs::path& target, const fs::path& staging) {
        const auto team = AppUpdateInstaller::currentBundleTeamIdentifier(settings.installRoot);
        // The copy is made before the try block, so the handler below starts with a complete path
        // to remove.
        const fs::path copy = AppUpdateInstaller::stageOnTargetVolume(stagedTree, target, team, settings.publicKey);
        std::error_code ignored;
        try {
            const auto newIdentity = ReleaseTreeIdentityExecutable(copy);
            // Without a usable executable name the new tree could not be started after the swap,
            // so the launch stops before anything is written or spawned.
            if (newIdentity.empty()) throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
            const auto oldIdentity = ReleaseTreeIdentityExecutable(target);
            const fs::path script = staging / "apply_update.sh";
            {
                const fs::path temporary = staging / "apply_update.sh.tmp";
                std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                out << AppUpdateInstaller::makeReplacementScript();
                // Closing flushes the buffered text, so the check after it also catches a write
                // that fails late, such as on a full disk.
                out.close();
                if (!out) throw AppUpdateInstallFailure(Kind::installFailed);
                // The script gets its final name only once it is completely written, so a
                // half-written one never stands there.
                fs::rename(temporary, script);
            }
            if (::chmod(script.c_str(), 0700) != 0) throw AppUpdateInstallFailure(Kind::installFailed);
            // The new tree's desktop entry, naming the program where it will be installed.
            if (!settings.desktopFile.empty()) {
                // A tree without a desktop entry is accepted: nothing is staged for it and the
                // launch goes on.
                std::ifstream in(copy / "share/applications/fenro.desktop", std::ios::binary);
                if (in) {
                    const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    std::ofstream out(staging / "fenro.desktop", std::ios::binary | std::ios::trunc);
                    out << AppUpdateInstaller::desktopEntryForInstalledTree(entry, target / newIdentity);
                }
            }
            // A pid can be reused once its process ends. Together with the start time it
            // identifies this one process, so a launch without a start time is refused.
            const auto start = AppUpdateInstaller::processStartTime(settings.parentPid);
            if (!start) throw AppUpdateInstallFailure(Kind::installFailed);
            // These are positional: after the script's path, the lock path is the script's $1 and
            // the exchange tool its ${11}. An empty value still takes its place, so the later
            // positions hold. Any change of order has to be made in makeReplacementScript as well.
            spawnHelper({"/bin/bash", script.string(), settings.instanceLockPath, std::to_string(settings.parentPid), std::to_string(*start),
                         copy.string(), target.string(), staging.string(), settings.helperLog.string(), newIdentity,
                         oldIdentity.empty() ? newIdentity : oldIdentity, settings.desktopFile.string(),
                         settings.exchangeTool.string()});
        } catch (...) {
            // Until the helper has started, nobody else will use the copy, so a failure removes it
            // here and passes the error on.
            fs::remove_all(copy, ignored);
            throw;
        }
        // This stands outside the try block because the running helper now needs the copy;
        // removing it at this point would break the install.
        runOnMainAndWait(settings.terminate);
    };
    env.makeStagingDirectory = [] {
        std::random_device random;
        // Both numbers are padded to eight hex digits: 0x2A and 0x1F give
        // FenroUpdate-0000002A0000001F.
        const fs::path folder = fs::temp_directory_path() / fmt::format("FenroUpdate-{:08X}{:08X}", random(), random());
        // mkdir fails when the name is already taken, so success means a new folder, open to this
        // user only. Creating parents or accepting an existing folder would lose that.
        if (::mkdir(folder.c_str(), 0700) != 0) {
            // errno is saved at once because the calls that follow may overwrite it.
            const int code = errno;
            // A full temporary folder is said as such; any other failure keeps the system's words.
            const auto error = AppUpdateInstallError::ofFileError(code, folder.parent_path());
            if (error.cause != AppUpdateInstallError::Cause::none) throw AppUpdateInstallFailure(error);
            throw std::runtime_error(fmt::format("cannot make {}: {}", folder.string(), std::strerror(code)));
        }
        AppUpdateInstaller::markStagingOwner(folder);
        return folder;
    };
    env.removeItem = [](const fs::path& path) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    };
    env.openManualDownload = settings.openURL;
    env.isPrimaryArchitecture = [] { return AppUpdateInstaller::detectPrimaryArchitecture(); };
    env.relaunchDelayNanoseconds = settings.relaunchDelayNanoseconds;
    env.allowedDownloadHosts = settings.allowedDownloadHosts;
    env.requiredTeamIdentifier = [root = settings.installRoot] { return AppUpdateInstaller::currentBundleTeamIdentifier(root); };
    env.manifestPublicKey = [key = settings.publicKey] { return key; };
    return env;
}

} // namespace morvane::app
