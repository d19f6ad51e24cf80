/*
 * Runs one update from a signed manifest to the handover to the relaunch helper, calling the
 * environment's hooks for downloading, staging and launching. The order matters: key, manifest
 * signature, download address and install target are settled before a staging folder exists, and
 * the archive's digest must match before it is unpacked. Progress goes out through the stage
 * callback, while the returned outcome tells how the run ended. Once staging exists, steps stop by
 * throwing, so that the handlers at the end can remove the folder.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <chrono>
#include <thread>

namespace morvane::app {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;

AppUpdateInstallOutcome AppUpdateInstaller::install(const RemoteVersionPayload& release, const std::string& downloadURL,
                                                    const std::function<void(const AppUpdateInstallStage&)>& onStage,
                                                    const AppUpdateCancelFlag& cancel) const {
    const auto& env = environment_;
    auto report = [&](const AppUpdateInstallStage& stage) {
        if (onStage) onStage(stage);
    };
    // For failures before the staging folder exists: it reports and returns but removes nothing.
    // Later steps throw instead.
    auto fail = [&](AppUpdateInstallError error) {
        report(AppUpdateInstallStage::failed(error));
        return AppUpdateInstallOutcome::failed(std::move(error));
    };
    auto log = [](const std::string& text) { FenroLog::error("Update", text); };

    // Preparation: nothing is made on disk until the release, its address and the target pass.
    std::optional<std::string> key = env.manifestPublicKey ? env.manifestPublicKey() : std::nullopt;
    if (key) key = PatternText::trimmingWhitespaceAndNewlines(*key);
    // A key of nothing but whitespace counts as no key at all.
    if (key && key->empty()) key.reset();
    if (!key) {
        // Without the release-signing key nothing can be verified: such a build announces
        // releases but never installs one.
        log("This build has no release-signing public key: the update cannot be verified and is not installed");
        return fail(AppUpdateInstallError::of(Kind::integrityCheckFailed));
    }
    if (!verifyManifestSignature(release, *key)) {
        log("发布清单 Ed25519 数字签名校验失败，已阻断自动更新");
        return fail(AppUpdateInstallError::of(Kind::integrityCheckFailed));
    }
    // The host set is derived from the release, so this has to stay after the signature check;
    // otherwise an unverified manifest could influence which hosts are accepted.
    const UpdateHostSet hosts = UpdateCheckManager::trustedDownloadHosts(release, env.allowedDownloadHosts, key);
    if (!isSafeHTTPSURL(downloadURL, hosts)) return fail(AppUpdateInstallError::of(Kind::invalidDownloadURL));
    const auto target = env.resolveTarget();
    if (const auto* error = std::get_if<AppUpdateInstallError>(&target)) return fail(*error);
    const fs::path targetPath = std::get<fs::path>(target);
    fs::path staging;
    // Kept apart from the main try block because a failure here leaves no staging path to remove.
    try {
        staging = env.makeStagingDirectory();
    } catch (const AppUpdateInstallFailure& failure) {
        log("无法创建临时更新目录: " + failure.error.description());
        return fail(failure.error);
    } catch (const std::exception& error) {
        log(std::string("无法创建临时更新目录: ") + error.what());
        return fail(AppUpdateInstallError::of(Kind::installFailed));
    }
    const fs::path archive = staging / "FenroUpdate.tar.gz";
    const bool primary = env.isPrimaryArchitecture();
    // Picks the digest by the same test that candidateDownloadURLs uses for mirrors; change both
    // together, or an archive would be compared with the other build's digest.
    const std::optional<std::string> manifestDigest = primary || downloadURL == release.downloadUrl ? release.sha256 : release.sha256Universal;
    auto candidates = candidateDownloadURLs(release, downloadURL, primary, hosts);
    if (candidates.empty()) candidates = {downloadURL};
    const AppUpdateDownloadRequest request{candidates, release.version, manifestDigest ? parseSHA256Digest(*manifestDigest) : std::nullopt, hosts};
    auto checkCancel = [&] {
        // The flag is optional: a null cancel means the run cannot be cancelled through it.
        if (cancel && cancel->load()) throw AppUpdateCancelled();
    };

    try {
        checkCancel();
        report(AppUpdateInstallStage::downloading(std::nullopt, 0, -1));
        const AppUpdateProgress progress = [&](std::optional<double> fraction, std::int64_t received, std::int64_t total) {
            // The downloader has one callback for two states: no fraction together with this
            // special received count means it is waiting, not that so many bytes arrived.
            if (!fraction && received == waitingForAnotherProgramBytes) return report(AppUpdateInstallStage::waitingForAnotherDownload());
            report(AppUpdateInstallStage::downloading(fraction, received, total));
        };
        // A lambda because the digest check below may run the same download a second time. The
        // resumable hook gets the whole candidate list; the plain one gets just the chosen
        // address.
        const auto fetch = [&] {
            if (env.downloadResumable) {
                env.downloadResumable(request, archive, progress, cancel);
            } else {
                env.download(downloadURL, archive, progress, cancel);
            }
            checkCancel();
        };
        fetch();
        report(AppUpdateInstallStage::of(AppUpdateInstallStage::Kind::verifying));
        std::string expected;
        // A blank digest is treated as absent and leads to the fetched checksum. One that is
        // present but malformed ends the update, with no fallback to the fetched value.
        if (manifestDigest && !PatternText::trimmingWhitespaceAndNewlines(*manifestDigest).empty()) {
            const auto parsed = parseSHA256Digest(*manifestDigest);
            if (!parsed) {
                log("发布清单中的 SHA-256 摘要格式无效，拒绝安装");
                if (env.purgeCachedDownload) env.purgeCachedDownload(request);
                throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
            }
            expected = *parsed;
        } else {
            const auto fetched = env.fetchExpectedSHA256(downloadURL, cancel);
            const auto parsed = fetched ? parseSHA256Digest(*fetched) : std::nullopt;
            if (!parsed) {
                log("缺少安装包 SHA-256 校验摘要（fail-closed），已中止自动更新");
                throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
            }
            expected = *parsed;
        }
        // Hashes the file on disk, so the comparison covers what will be unpacked, whichever
        // candidate address it came from.
        std::string actual = computeSHA256(archive);
        if (actual != expected && env.downloadResumable && env.purgeCachedDownload) {
            // A download resumed from the shared cache may have met bytes another writer left
            // there: the cache is dropped and the whole archive fetched once more before a
            // mismatch is taken for a forged archive.
            log("The archive's SHA-256 digest does not match: expected=" + expected + ", actual=" + actual + "; fetching it once more from the start");
            env.purgeCachedDownload(request);
            fetch();
            report(AppUpdateInstallStage::of(AppUpdateInstallStage::Kind::verifying));
            actual = computeSHA256(archive);
        }
        // Judges the first hash when no second fetch took place and the new hash when one did.
        // There is no third attempt.
        if (actual != expected) {
            log("安装包完整性校验不匹配: expected=" + expected + ", actual=" + actual);
            if (env.purgeCachedDownload) env.purgeCachedDownload(request);
            throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
        }
        checkCancel();
        const fs::path staged = env.verifyAndStage(archive, release.version, staging, cancel);
        // Dropped only after staging succeeded; if verifyAndStage throws, this line is skipped.
        if (env.purgeCachedDownload) env.purgeCachedDownload(request);
        // Last look at the cancel flag: from here on the run goes through the delay to the
        // handover.
        checkCancel();
        report(AppUpdateInstallStage::of(AppUpdateInstallStage::Kind::installing));
        report(AppUpdateInstallStage::of(AppUpdateInstallStage::Kind::relaunching));
        if (env.relaunchDelayNanoseconds > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(env.relaunchDelayNanoseconds));
        // The staging folder is passed on and not removed on this path, since the staged tree is
        // still needed after this call. If the launch throws, the handlers below remove it.
        env.launchHelperAndTerminate(staged, targetPath, staging);
        return AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::launchedRelaunch);
    } catch (const AppUpdateCancelled&) {
        // Cancelling is not shown as a failure: the stage goes back to idle and the outcome says
        // cancelled.
        report(AppUpdateInstallStage::of(AppUpdateInstallStage::Kind::idle));
        env.removeItem(staging);
        return AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::cancelled);
    } catch (const AppUpdateInstallFailure& failure) {
        // A step may also signal cancelling as an install failure of this kind; it must end just
        // like the exception above, without an error stage.
        if (failure.error.kind == Kind::cancelled) {
            report(AppUpdateInstallStage::of(AppUpdateInstallStage::Kind::idle));
            env.removeItem(staging);
            return AppUpdateInstallOutcome::of(AppUpdateInstallOutcome::Kind::cancelled);
        }
        log("自动更新中止: " + failure.error.description());
        report(AppUpdateInstallStage::failed(failure.error));
        env.removeItem(staging);
        return AppUpdateInstallOutcome::failed(failure.error);
    } catch (const std::exception& error) {
        log(std::string("自动更新异常: ") + error.what());
        // A file operation that failed for a full disk says which folder, as the operations do.
        auto failure = AppUpdateInstallError::of(Kind::installFailed);
        // Only filesystem_error carries a path. For a failed write to "/tmp/x/a.tar.gz" the folder
        // passed on is "/tmp/x"; other exceptions keep the general installFailed.
        if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
            failure = AppUpdateInstallError::ofFileError(files->code().value(), files->path1().parent_path());
        }
        report(AppUpdateInstallStage::failed(failure));
        env.removeItem(staging);
        return AppUpdateInstallOutcome::failed(failure);
    }
}

} // namespace morvane::app
