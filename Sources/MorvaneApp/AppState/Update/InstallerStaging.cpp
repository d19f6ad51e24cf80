/*
 * Turns a downloaded archive into a verified release tree inside the staging folder, or throws.
 * The archive is unpacked to a scratch folder, checked for signature, identity and version, moved
 * to its final name and checked again there. The team identifiers used in these checks are first
 * reduced to a short alphanumeric form.
 */
#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>

namespace morvane::app {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;

// Accepts 1 to 16 ASCII letters or digits after trimming: " AB12 " gives "AB12", while "AB-12"
// gives nothing. The explicit ranges keep the result independent of the locale.
std::optional<std::string> AppUpdateInstaller::sanitizedTeamIdentifier(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty() || trimmed.size() > 16) return std::nullopt;
    if (!std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }))
        return std::nullopt;
    return trimmed;
}

std::optional<std::string> AppUpdateInstaller::currentBundleTeamIdentifier(const fs::path& installRoot) {
    return sanitizedTeamIdentifier(ReleaseTree::signingFingerprint(installRoot));
}

fs::path AppUpdateInstaller::verifyAndStage(const fs::path& archive, const std::string& version, const fs::path& stagingDirectory,
                                            const std::optional<std::string>& requiredTeamID, const std::optional<std::string>& publicKey,
                                            const AppUpdateCancelFlag& cancel) {
    // Without the release-signing key no tree can be trusted: a build made without one never
    // installs anything.
    const auto key = publicKey ? parseEd25519PublicKey(*publicKey) : std::nullopt;
    if (!key) throw AppUpdateInstallFailure(Kind::integrityCheckFailed);
    const fs::path unpack = stagingDirectory / "unpack";
    std::error_code ignored;
    // The destructor clears the scratch folder on every way out, including cancellation and failed
    // checks.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(folder, e);
        }
    } cleanup{unpack};
    fs::remove_all(unpack, ignored);
    const fs::path tree = ReleaseTree::extractReleaseArchive(archive, unpack);
    if (cancel && cancel->load()) throw AppUpdateCancelled();
    const auto team = sanitizedTeamIdentifier(requiredTeamID);
    // The signature comes first, so modes are applied and contents validated only on a tree that
    // has passed it.
    ReleaseTree::verifyTreeSignature(tree, *key, team);
    ReleaseTree::applyListedModes(tree);
    ReleaseTree::validateInstallTree(tree, expectedBundleIdentifier(), version);
    if (cancel && cancel->load()) throw AppUpdateCancelled();
    const fs::path staged = stagingDirectory / ReleaseTree::topFolder;
    // A rename cannot replace a folder that has contents, so an earlier staged tree has to go
    // first.
    fs::remove_all(staged, ignored);
    std::error_code error;
    fs::rename(tree, staged, error);
    if (error) throw AppUpdateInstallFailure(Kind::installFailed);
    // The tree as it now stands is checked again: nothing may have changed in between.
    ReleaseTree::verifyTreeSignature(staged, *key, team);
    ReleaseTree::validateInstallTree(staged, expectedBundleIdentifier(), version);
    // The archive is deleted only after both rounds of checks; a failure before this leaves it in
    // place.
    fs::remove(archive, ignored);
    return staged;
}

} // namespace morvane::app
