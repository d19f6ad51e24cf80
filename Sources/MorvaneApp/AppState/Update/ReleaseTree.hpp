#pragma once

#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// An install tree as a release carries it: `bin/`, `lib/`, `share/`, the identity file, the list
// of its regular files with their digests and modes, and the Ed25519 signature over that list.
namespace ReleaseTree {

inline constexpr std::string_view topFolder = "Fenro";
inline constexpr std::string_view identityFile = "fenro-release.json";
inline constexpr std::string_view fileList = "fenro-files.txt";
inline constexpr std::string_view signatureFile = "fenro-files.sig";
inline constexpr std::string_view signatureScheme = "ed25519-tree-v1";

struct Identity {
    std::string id;
    std::string version;
    // Relative to the tree, e.g. "bin/fenro".
    std::string executable;
};
std::optional<Identity> readIdentity(const std::filesystem::path& root);

struct ListedFile {
    std::string sha256;
    unsigned mode = 0644;
};
// "digest mode path" lines, sorted by path; none when a line is malformed.
std::optional<std::map<std::string, ListedFile>> parseFileList(std::string_view text);
std::string formatFileList(const std::map<std::string, ListedFile>& files);

// A relative path of plain components: not absolute, no "..", ".", empty piece or control
// character.
bool isPlainRelativePath(std::string_view path);

// Lists the archive first and refuses it (integrityCheckFailed) when any entry is not a plain
// file or folder under the top folder: absolute paths, "..", links, devices, set-id bits; then
// unpacks it into `destination` without the archive's owners or permissions. Returns the tree.
std::filesystem::path extractReleaseArchive(const std::filesystem::path& archive, const std::filesystem::path& destination);

// The identity names this program, its executable is there and executable, and its version is
// `expectedVersion` when one is given (versionMismatch otherwise). Throws AppUpdateInstallFailure.
void validateInstallTree(const std::filesystem::path& root, std::string_view expectedID, const std::optional<std::string>& expectedVersion);

// The list's signature verifies under `publicKey` and, with a team, names that key's
// fingerprint; the tree holds exactly the listed files with their digests; nothing else but
// folders. Throws AppUpdateInstallFailure(integrityCheckFailed).
void verifyTreeSignature(const std::filesystem::path& root, const Ed25519PublicKey& publicKey, const std::optional<std::string>& requiredTeam);

// Gives every listed file its listed execute bit (0755 or 0644), nothing else.
void applyListedModes(const std::filesystem::path& root);

// The fingerprint the tree's signature file names, or none.
std::optional<std::string> signingFingerprint(const std::filesystem::path& root);

// ---- making releases (the signing tool and the tests)
// Writes the file list and its signature for the tree at `root` (its identity file included).
void signTree(const std::filesystem::path& root, const std::vector<std::uint8_t>& privateKey);
// A tar.gz of the tree under the top folder.
void writeArchive(const std::filesystem::path& root, const std::filesystem::path& archive);
// The manifest's signature fields for its canonical text.
void signManifest(RemoteVersionPayload& manifest, const std::vector<std::uint8_t>& privateKey);
std::vector<std::uint8_t> sign(std::string_view message, const std::vector<std::uint8_t>& privateKey);
Ed25519PublicKey publicKeyOf(const std::vector<std::uint8_t>& privateKey);

} // namespace ReleaseTree
} // namespace morvane::app
