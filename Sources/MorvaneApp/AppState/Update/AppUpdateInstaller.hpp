#pragma once

#include "Platform/Host/FileDescriptor.hpp"

#include "MorvaneApp/AppState/Update/AppUpdateInstallModel.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::app {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// The side file beside a partial download.
struct PartialDownloadMetadata {
    std::optional<std::string> version;
    std::optional<std::string> expectedSHA256;
    std::optional<std::string> etag;
    std::optional<std::string> lastModified;
    std::int64_t totalBytes = -1;
    std::string sourceURL;
    bool operator==(const PartialDownloadMetadata&) const = default;

    static std::optional<PartialDownloadMetadata> decode(std::string_view json);
    std::string encode() const;
    // None when the file is missing, unreadable or does not decode.
    static std::optional<PartialDownloadMetadata> read(const std::filesystem::path& file);
};

// How transfers reach the servers: the certificate authorities to trust instead of the system's
// (tests), nothing else.
struct AppUpdateTransferOptions {
    std::optional<std::string> certificateAuthoritiesPEM;
};

// Downloads, verifies, stages and installs one release; every outside effect goes through the
// environment.
class AppUpdateInstaller {
public:
    static constexpr std::string_view expectedManifestSignatureVersion = "ed25519-manifest-v1";
    static constexpr std::int64_t maxDownloadBytes = 209'715'200;
    static constexpr double defaultStallTimeoutSeconds = 45;
    // A transfer slower than this over a whole stall window counts as stalled.
    static constexpr long long minimumTransferBytesPerSecond = 1024;
    // What a mirror's speed probe reads of a server that ignores its range, then drops.
    static constexpr std::size_t probeSampleBytes = 64 * 1024;
    static const std::vector<std::uint64_t>& defaultRetryDelaysNanoseconds();
    // The program's id, as the release's identity file must name it.
    static std::string expectedBundleIdentifier();
    static const UpdateHostSet& defaultAllowedDownloadHosts();

    explicit AppUpdateInstaller(AppUpdateInstallerEnvironment environment) : environment_(std::move(environment)) {}
    const AppUpdateInstallerEnvironment& environment() const { return environment_; }

    // Carries one release from the signature check to the helper's start. Never throws; runs on the
    // calling (worker) thread; `onStage` is called through `postToMain`, which must run the call
    // on the main thread, and is waited for except for download progress.
    AppUpdateInstallOutcome install(const RemoteVersionPayload& release, const std::string& downloadURL,
                                    const std::function<void(const AppUpdateInstallStage&)>& onStage,
                                    const AppUpdateCancelFlag& cancel) const;

    // ---- manifest signature
    // "manifest-v1|version|build|downloadUrl|downloadUrlUniversal|sha256|sha256Universal|minOSVersion"
    // and, when either list has an entry, "|mirrors|mirrorsUniversal".
    static std::string canonicalManifestPayload(const RemoteVersionPayload& manifest);
    // No field of the canonical text holds its separators ("|", and "," inside a mirror) or a
    // control character: only then does one text stand for one manifest.
    static bool hasUnambiguousCanonicalFields(const RemoteVersionPayload& manifest);
    static bool verifyManifestSignature(const RemoteVersionPayload& manifest, std::string_view publicKeyBase64);
    // What `releaseNotesSignature` covers: "release-notes-v1|", the canonical text's length in
    // bytes, "|", the canonical text, "|" and the notes exactly as sent.
    static std::string canonicalReleaseNotesPayload(const RemoteVersionPayload& manifest);
    // The manifest verifies and so does its notes' signature: only then may the notes be shown.
    static bool verifyReleaseNotesSignature(const RemoteVersionPayload& manifest, std::string_view publicKeyBase64);
    // Raw 32-byte keys, 44-byte SubjectPublicKeyInfo, each in base64, optionally in PEM armour.
    static std::optional<Ed25519PublicKey> parseEd25519PublicKey(std::string_view text);
    static bool verifyEd25519(const Ed25519PublicKey& key, std::string_view message, const std::vector<std::uint8_t>& signature);
    // The key's identity: the first 16 hexadecimal digits of the SHA-256 of its raw bytes.
    static std::string keyFingerprint(const Ed25519PublicKey& key);
    // The release-signing key this build was made with (the FENRO_UPDATE_PUBLIC_KEY setting);
    // none when it was built without one.
    static std::optional<std::string> configuredEd25519PublicKey();
    static std::optional<std::string> configuredEd25519PublicKey(std::string_view builtIn);

    // ---- digests
    static std::optional<std::string> parseSHA256Digest(std::string_view text);
    // Throws std::runtime_error when the file cannot be read.
    static std::string computeSHA256(const std::filesystem::path& file);

    // ---- address safety
    static bool isSafeHTTPSURL(std::string_view url, const UpdateHostSet& allowedHosts);
    static std::vector<std::string> candidateDownloadURLs(const RemoteVersionPayload& manifest, const std::string& primaryURL,
                                                          bool isPrimaryArchitecture, const UpdateHostSet& allowedHosts);
    static std::optional<std::string> checksumURL(const std::string& downloadURL, const UpdateHostSet& allowedHosts);

    // ---- partial download files
    static std::pair<std::filesystem::path, std::filesystem::path> partialDownloadPaths(const AppUpdateDownloadRequest& request,
                                                                                        const std::filesystem::path& destination,
                                                                                        const std::optional<std::filesystem::path>& cacheDirectory);
    static void removePartialDownloadFiles(const std::filesystem::path& partFile, const std::filesystem::path& metaFile);
    // The lock file beside a partial download: the part file's name with ".lock" for ".part".
    static std::filesystem::path partialDownloadLockPath(const std::filesystem::path& partFile);
    // How a program that finds the lock held waits for the holder.
    struct PartialDownloadWait {
        // Without: an invalid descriptor means another program holds the lock.
        bool wait = false;
        // The holder's partial file unchanged (size and time) this long ends the wait with
        // AppUpdateInstallFailure(anotherDownloadStalled): a holder that is not fetching (stuck,
        // or no download at all) does not hold this program for ever.
        double quietLimitSeconds = 90;
        // Called once, on the waiting thread, when the wait begins.
        std::function<void()> onWaiting;
    };
    // The lock of a partial download in the shared cache: every program of this install (one per
    // data folder) fetches a release into the same files, so one writes them at a time. What
    // stands at the lock's name and is not a plain file of this user (a link, a folder, a FIFO,
    // another user's file, a second name of a file) is removed and a lock file made in its place,
    // never through a link and only inside a folder of this user that nobody else can enter. The
    // wait checks `cancel` (throws AppUpdateCancelled). Throws AppUpdateInstallFailure with the
    // cause unusableLock when no lock file can be had.
    static platform::FileDescriptor lockPartialDownload(const std::filesystem::path& partFile, const PartialDownloadWait& wait,
                                                        const AppUpdateCancelFlag& cancel);

    // ---- download (blocking; throws AppUpdateInstallFailure or AppUpdateCancelled)
    static void downloadResumableLive(const AppUpdateDownloadRequest& request, const std::filesystem::path& destination,
                                      const std::optional<std::filesystem::path>& cacheDirectory, const AppUpdateTransferOptions& options,
                                      double stallTimeoutSeconds, const std::vector<std::uint64_t>& retryDelaysNanoseconds,
                                      const AppUpdateProgress& onProgress, const AppUpdateCancelFlag& cancel);
    static std::vector<std::string> rankCandidateURLsByLatency(const std::vector<std::string>& candidates, const UpdateHostSet& allowedHosts,
                                                               const AppUpdateTransferOptions& options, double timeoutSeconds,
                                                               const AppUpdateCancelFlag& cancel);
    static std::optional<double> probeCandidateLatency(const std::string& candidate, const UpdateHostSet& allowedHosts,
                                                       const AppUpdateTransferOptions& options, double timeoutSeconds,
                                                       const AppUpdateCancelFlag& cancel);
    // The digest in the checksum side file; throws AppUpdateInstallFailure otherwise.
    static std::string fetchExpectedSHA256Live(const std::string& downloadURL, const UpdateHostSet& allowedHosts,
                                               const AppUpdateTransferOptions& options, const AppUpdateCancelFlag& cancel);

    // ---- install trees
    // 1 to 16 ASCII letters or digits after trimming; none otherwise.
    static std::optional<std::string> sanitizedTeamIdentifier(const std::optional<std::string>& text);
    // The fingerprint of the key that signed the install tree at `installRoot`, when it has one.
    static std::optional<std::string> currentBundleTeamIdentifier(const std::filesystem::path& installRoot);
    // Unpacks the archive into the staging directory after listing it, checks identity, version,
    // signature and file list, and answers the staged tree ("Fenro" in the staging directory).
    // Without a public key nothing is ever staged. Throws AppUpdateInstallFailure or AppUpdateCancelled.
    static std::filesystem::path verifyAndStage(const std::filesystem::path& archive, const std::string& version,
                                                const std::filesystem::path& stagingDirectory, const std::optional<std::string>& requiredTeamID,
                                                const std::optional<std::string>& publicKey, const AppUpdateCancelFlag& cancel);

    // ---- install location, cache and recovery folders
    // The install tree the update replaces: the running tree itself when it is a tree this
    // program installed (its identity file names this program), outside /usr, and writable with
    // its folder; permissionDenied otherwise (a build tree, a package-manager install, a
    // read-only place).
    static std::variant<std::filesystem::path, AppUpdateInstallError> resolveInstallTarget(
        const std::filesystem::path& installRoot, const std::function<bool(const std::filesystem::path&)>& isWritable,
        const std::function<bool(const std::filesystem::path&)>& fileExists);
    // The tree the running program belongs to: the folder above the one holding its executable.
    static std::filesystem::path currentInstallRoot();
    // "$XDG_CACHE_HOME/fenro/Updates" (~/.cache by default); none in test processes.
    static std::optional<std::filesystem::path> defaultUpdatesCacheDirectory();
    static void purgeCachedArtifacts(const AppUpdateDownloadRequest& request, const std::filesystem::path& cacheDirectory);
    // Removes what an interrupted helper left beside the tree: ".Fenro-Recovery.*" folders and
    // ".fenro.new.<pid>[.<random>]" trees whose process is gone; the count.
    static int purgeStaleRecoveryBackups(const std::filesystem::path& installRoot);
    // Removes staging folders ("FenroUpdate-*") in `temporaryDirectory` that belong to this user
    // and are no process's any more: at once when every process its marks name (the program that
    // made it, the helper that worked in it) has ended, after `maximumAgeSeconds` unchanged when it
    // has no marks (folders of earlier versions); the count.
    static int purgeStaleStagingDirectories(const std::filesystem::path& temporaryDirectory, double maximumAgeSeconds = 86'400);
    // Marks the staging folder as this process's (its pid and start time, in "owner").
    static void markStagingOwner(const std::filesystem::path& staging);
    // The newer tree a helper or a program that died before the swap left beside the install tree
    // (".fenro.new.*" of a process that no longer runs): of this program, newer than the installed
    // version, and whole under the release signature (the newest such); none otherwise. The next
    // start hands it to a new helper, which finishes the update.
    static std::optional<std::filesystem::path> interruptedUpdateTree(const std::filesystem::path& installRoot,
                                                                      const std::optional<std::string>& publicKey);

    // ---- replacement helper
    // Copies the staged tree beside the target (".fenro.new.<pid>.<random>") and verifies the
    // copy; throws installFailed or integrityCheckFailed, leaving no copy behind.
    static std::filesystem::path stageOnTargetVolume(const std::filesystem::path& stagedTree, const std::filesystem::path& target,
                                                     const std::optional<std::string>& requiredTeamID, const std::optional<std::string>& publicKey);
    // The update's quit, on the main thread: the event tap stops, the pointer speed is the
    // system's own again (waited for, not queued: the process ends next) and then the program
    // quits, so the helper never takes over from a program that left the pointer slowed.
    static void quitForUpdate(const std::function<void()>& stopEventTap, const std::function<void()>& restorePointerSpeedSynchronously,
                              const std::function<void()>& quit);
    // The helper's text: fixed, every path an argument (see the script's head for their order).
    static std::string makeReplacementScript();
    // The command-line switch of the program (and its test stand-in) that swaps two paths in one
    // step for the helper: "<program> --exchange-paths A B".
    static constexpr std::string_view exchangePathsSwitch = "--exchange-paths";
    // Swaps what the two paths name in one rename (RENAME_EXCHANGE); false with errno set.
    static bool exchangePaths(const std::filesystem::path& first, const std::filesystem::path& second);
    // The desktop entry for a tree installed at `executable`: the tree's own entry with every
    // Exec= and TryExec= program (a placeholder or another path) replaced by that path.
    static std::string desktopEntryForInstalledTree(std::string_view entry, const std::filesystem::path& executable);
    // The start time of a process in clock ticks since boot (the 22nd field of /proc/<pid>/stat).
    static std::optional<unsigned long long> processStartTime(int pid);
    // Whether this machine runs the primary build (x86-64), from uname.
    static bool detectPrimaryArchitecture();

private:
    AppUpdateInstallerEnvironment environment_;
};

} // namespace morvane::app
