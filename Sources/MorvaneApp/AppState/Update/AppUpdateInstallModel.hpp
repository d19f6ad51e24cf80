#pragma once

#include "MorvaneApp/AppState/Update/RemoteVersionPayload.hpp"
#include "MorvaneApp/AppState/Update/UpdateHosts.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace morvane::app {

struct AppUpdateInstallError {
    enum class Kind { versionMismatch, cancelled, invalidDownloadURL, networkFailed, integrityCheckFailed, permissionDenied, installFailed,
                      // This build has no release-signing key: it can verify, and so install, nothing.
                      selfUpdateUnavailable };
    // Why, when it is known: what the person can act on travels with the case to the window.
    enum class Cause {
        none,
        // A disk the update writes to (the cache, the temporary folder, the install folder) is full.
        diskFull,
        // A folder of the update is a symbolic link, not a folder, or another user's.
        unsafeFolder,
        // The download was sent to an address that is not an HTTPS address of a listed host.
        refusedAddress,
        // The download's lock file could not be made or replaced (place: the lock file).
        unusableLock,
        // Another program of this install held the download's lock and its partial file did not
        // change for the wait's limit (place: the lock file).
        anotherDownloadStalled,
    };
    Kind kind = Kind::installFailed;
    std::string expected, actual; // versionMismatch only
    Cause cause = Cause::none;
    // The folder (diskFull, unsafeFolder), the address (refusedAddress) or the lock file the
    // cause concerns.
    std::string place;

    static AppUpdateInstallError of(Kind kind) { return {kind, {}, {}, Cause::none, {}}; }
    static AppUpdateInstallError versionMismatch(std::string expected, std::string actual) {
        return {Kind::versionMismatch, std::move(expected), std::move(actual), Cause::none, {}};
    }
    static AppUpdateInstallError because(Kind kind, Cause cause, std::string place) { return {kind, {}, {}, cause, std::move(place)}; }
    // A file operation at `place` failed with the error number `code`: a full disk says so; any
    // other number is `otherwise` (installFailed unless told).
    static AppUpdateInstallError ofFileError(int code, const std::filesystem::path& place, Kind otherwise = Kind::installFailed);
    bool operator==(const AppUpdateInstallError&) const = default;
    // The case name, with both versions for a version mismatch and the cause with its place.
    std::string description() const;
};

// What the installer throws: an AppUpdateInstallError.
struct AppUpdateInstallFailure : std::runtime_error {
    explicit AppUpdateInstallFailure(AppUpdateInstallError error) : std::runtime_error(error.description()), error(std::move(error)) {}
    explicit AppUpdateInstallFailure(AppUpdateInstallError::Kind kind) : AppUpdateInstallFailure(AppUpdateInstallError::of(kind)) {}
    AppUpdateInstallError error;
};

// The calling task was cancelled.
struct AppUpdateCancelled : std::runtime_error {
    AppUpdateCancelled() : std::runtime_error("cancelled") {}
};

struct AppUpdateInstallStage {
    enum class Kind { downloading, failed, idle, verifying, installing, relaunching };
    Kind kind = Kind::idle;
    std::optional<double> progress;
    std::int64_t receivedBytes = 0;
    std::int64_t totalBytes = -1;
    // downloading: another program of this install is fetching the same release, and this one
    // waits for its file.
    bool waitingForAnotherProgram = false;
    AppUpdateInstallError error;

    static AppUpdateInstallStage downloading(std::optional<double> progress, std::int64_t received, std::int64_t total) {
        AppUpdateInstallStage s;
        s.kind = Kind::downloading;
        s.progress = progress;
        s.receivedBytes = received;
        s.totalBytes = total;
        return s;
    }
    static AppUpdateInstallStage waitingForAnotherDownload() {
        AppUpdateInstallStage s = downloading(std::nullopt, 0, -1);
        s.waitingForAnotherProgram = true;
        return s;
    }
    static AppUpdateInstallStage failed(AppUpdateInstallError error) {
        AppUpdateInstallStage s;
        s.kind = Kind::failed;
        s.error = std::move(error);
        return s;
    }
    static AppUpdateInstallStage of(Kind kind) {
        AppUpdateInstallStage s;
        s.kind = kind;
        return s;
    }
    bool operator==(const AppUpdateInstallStage& other) const {
        if (kind != other.kind) return false;
        if (kind == Kind::downloading)
            return progress == other.progress && receivedBytes == other.receivedBytes && totalBytes == other.totalBytes &&
                   waitingForAnotherProgram == other.waitingForAnotherProgram;
        if (kind == Kind::failed) return error == other.error;
        return true;
    }
};

struct AppUpdateInstallOutcome {
    enum class Kind { failed, launchedRelaunch, cancelled };
    Kind kind = Kind::cancelled;
    AppUpdateInstallError error;
    static AppUpdateInstallOutcome failed(AppUpdateInstallError error) { return {Kind::failed, std::move(error)}; }
    static AppUpdateInstallOutcome of(Kind kind) { return {kind, {}}; }
    bool operator==(const AppUpdateInstallOutcome& other) const {
        return kind == other.kind && (kind != Kind::failed || error == other.error);
    }
};

struct AppUpdateDownloadRequest {
    std::vector<std::string> candidateURLs;
    std::optional<std::string> version;
    std::optional<std::string> expectedSHA256;
    UpdateHostSet allowedHosts;
};

// (fraction or none while the size is unknown, received bytes, total bytes or -1); any thread.
// Received bytes of `waitingForAnotherProgramBytes`, without a fraction: another program of this
// install holds the download, and this one waits for it.
using AppUpdateProgress = std::function<void(std::optional<double>, std::int64_t, std::int64_t)>;
inline constexpr std::int64_t waitingForAnotherProgramBytes = -1;

// A flag the caller raises to stop a running operation; every long operation polls it.
using AppUpdateCancelFlag = std::shared_ptr<std::atomic<bool>>;

// The operations through which the installer reaches the network, the file system and the
// process; tests replace them. All but `openManualDownload` may run on any thread and may block.
struct AppUpdateInstallerEnvironment {
    std::function<std::variant<std::filesystem::path, AppUpdateInstallError>()> resolveTarget;
    std::function<void(const std::string& source, const std::filesystem::path& destination, const AppUpdateProgress&,
                       const AppUpdateCancelFlag&)>
        download;
    std::function<std::optional<std::string>(const std::string& downloadURL, const AppUpdateCancelFlag&)> fetchExpectedSHA256;
    // The verified install tree, extracted into the staging directory.
    std::function<std::filesystem::path(const std::filesystem::path& archive, const std::string& version,
                                        const std::filesystem::path& stagingDirectory, const AppUpdateCancelFlag&)>
        verifyAndStage;
    std::function<void(const std::filesystem::path& stagedTree, const std::filesystem::path& target,
                       const std::filesystem::path& stagingDirectory)>
        launchHelperAndTerminate;
    std::function<std::filesystem::path()> makeStagingDirectory;
    std::function<void(const std::filesystem::path&)> removeItem;
    std::function<bool(const std::string&)> openManualDownload;
    // Whether this machine runs the primary build (x86-64).
    std::function<bool()> isPrimaryArchitecture;
    std::uint64_t relaunchDelayNanoseconds = 0;
    UpdateHostSet allowedDownloadHosts;
    std::function<std::optional<std::string>()> requiredTeamIdentifier;
    std::function<std::optional<std::string>()> manifestPublicKey;
    std::function<void(const AppUpdateDownloadRequest&, const std::filesystem::path&, const AppUpdateProgress&, const AppUpdateCancelFlag&)>
        downloadResumable;
    std::function<void(const AppUpdateDownloadRequest&)> purgeCachedDownload;

    struct LiveSettings;
    static AppUpdateInstallerEnvironment live(const LiveSettings& settings);
};

// What the production environment needs from the program around it; tests change the places.
struct AppUpdateInstallerEnvironment::LiveSettings {
    std::filesystem::path installRoot;
    // Certificate authorities to trust instead of the system's (tests only).
    std::optional<std::string> certificateAuthoritiesPEM;
    UpdateHostSet allowedDownloadHosts;
    std::optional<std::filesystem::path> cacheDirectory;
    std::optional<std::string> publicKey;
    // The helper waits for this process (checked by pid and start time) and its instance lock.
    int parentPid = 0;
    std::string instanceLockPath;
    std::filesystem::path helperLog;
    // The per-user desktop entry the helper rewrites for the new tree; empty: none.
    std::filesystem::path desktopFile;
    // The program the helper asks to swap the two trees ("--exchange-paths"): this program.
    std::filesystem::path exchangeTool;
    double stallTimeoutSeconds = 45;
    std::vector<std::uint64_t> retryDelaysNanoseconds;
    std::uint64_t relaunchDelayNanoseconds = 250'000'000;
    // Main thread: stops the event tap, restores the pointer speed and quits.
    std::function<void()> terminate;
    std::function<bool(const std::string&)> openURL;
    // The production places: the running tree, ~/.cache, the built-in key, this process.
    static LiveSettings standard();
};

} // namespace morvane::app
