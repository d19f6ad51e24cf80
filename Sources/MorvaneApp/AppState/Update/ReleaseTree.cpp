/*
 * Unpacks a release archive, checks the tree inside it and, on the release side, signs and packs
 * such a tree. The chain of proof runs from an Ed25519 signature to the file list, and from the
 * list to the digest and mode of each regular file. The functions share no state except the tree
 * on disk and its fixed file names, so the order of calls matters. extractReleaseArchive writes
 * files as 0644, applyListedModes restores the execute bits from a list that verifyTreeSignature
 * must have accepted first, and validateInstallTree needs those bits to find its executable.
 * signTree and writeArchive produce what these steps read.
 */
#include "MorvaneApp/AppState/Update/ReleaseTree.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "Platform/Host/Base64.hpp"

#include "Platform/OnDemand/ArchiveOnDemand.hpp"
#include <nlohmann/json.hpp>
#include "Platform/OnDemand/CryptoOnDemand.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::app::ReleaseTree {
namespace {

using Kind = AppUpdateInstallError::Kind;
namespace fs = std::filesystem;

// The default kind blames the content of the release; installFailed is passed where the local
// system got in the way. Being noreturn, it lets callers use an optional right after testing it
// and refusing.
[[noreturn]] void refuse(Kind kind = Kind::integrityCheckFailed) { throw AppUpdateInstallFailure(kind); }

// None stands for a missing file, a folder, a link, a failed open or too much text, while an empty
// file gives an empty string. symlink_status looks at the name itself, so a link is turned down
// even when it leads to a regular file.
std::optional<std::string> readText(const fs::path& file, std::size_t limit = 16 * 1024 * 1024) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[65536];
    // The last read usually falls short and sets the fail state although it delivered bytes, hence
    // the second test. A file of 70000 bytes arrives as 65536, then 4464; the next read counts 0
    // and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so memory use passes the limit by one buffer at most. A file
        // of exactly `limit` bytes is still accepted.
        if (text.size() > limit) return std::nullopt;
    }
    return text;
}

// Files of the tree that the list does not cover: the list and its signature.
bool isListItself(std::string_view relative) { return relative == fileList || relative == signatureFile; }

// Limits that keep a hostile archive from filling the disk.
constexpr std::size_t maxEntries = 100'000;
// 1 GiB (1,073,741,824 bytes), counted over the sizes of all entries together. writeArchive uses
// the same number as its read limit for a single file.
constexpr std::int64_t maxUnpackedBytes = 1LL << 30;

// One forward pass over a tar.gz. The reader cannot be wound back, so extractReleaseArchive opens
// the archive again for its second pass. An archive that cannot be opened is reported as
// installFailed, not as a failed integrity check.
struct ArchiveReader {
    archive* handle = archive_read_new();
    explicit ArchiveReader(const fs::path& file) {
        archive_read_support_filter_gzip(handle);
        archive_read_support_format_tar(handle);
        if (archive_read_open_filename(handle, file.c_str(), 65536) != ARCHIVE_OK) refuse(Kind::installFailed);
    }
    ~ArchiveReader() { archive_read_free(handle); }
};

// The path below the top folder, or none for the top folder itself; refuses anything else.
std::optional<std::string> innerPath(std::string name) {
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // One leading "./" is tolerated, as some tar programs write it: "./Fenro/bin/" becomes
    // "Fenro/bin". A second one leaves a "." piece, which the next check refuses, and so is a bare
    // "./" entry, which the loop above has cut down to ".".
    if (name.starts_with("./")) name.erase(0, 2);
    if (!isPlainRelativePath(name)) refuse();
    if (name == topFolder) return std::nullopt;
    // The slash belongs to the comparison: without it "FenroX/a" would count as lying below
    // "Fenro".
    if (!name.starts_with(std::string(topFolder) + "/")) refuse();
    // Skips the folder name and its slash, so "Fenro/bin/fenro" gives "bin/fenro" (6 characters
    // dropped).
    return name.substr(topFolder.size() + 1);
}

} // namespace

// The one rule for names from archives, file lists and the identity file, and for names signTree
// writes. Spaces and bytes above 0x7f pass. Control characters do not, and a line break in
// particular would split a line of the file list in two.
bool isPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    // The bytes are read as unsigned: as signed values, those from 0x80 up would be negative, fall
    // below 0x20 and make every non-ASCII name fail.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // The empty piece covers doubled and trailing slashes alike. For "a/" the second round
        // starts at 2, the end of the text, finds no slash and gets an empty piece.
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Demands three string values and judges nothing else: an empty id or an odd executable path gets
// through here and is left to validateInstallTree. Unknown keys are ignored.
std::optional<Identity> readIdentity(const fs::path& root) {
    const auto text = readText(root / identityFile, 65536);
    if (!text) return std::nullopt;
    // With the last argument false the parser returns a discarded value for bad JSON instead of
    // throwing, so broken text ends as none like any other defect.
    const auto object = nlohmann::json::parse(*text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    Identity identity;
    for (auto [key, field] : {std::pair{"id", &identity.id}, std::pair{"version", &identity.version}, std::pair{"executable", &identity.executable}}) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        *field = found->get<std::string>();
    }
    return identity;
}

// All or nothing: one bad line voids the whole list. Empty text is a valid list of no files, and
// the map orders the paths whatever order the lines came in.
std::optional<std::map<std::string, ListedFile>> parseFileList(std::string_view text) {
    std::map<std::string, ListedFile> files;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) return std::nullopt; // every line ends
        const auto line = text.substr(start, end - start);
        start = end + 1;
        // Only the first two spaces separate fields, so a path may contain spaces itself: after a
        // digest and "0644", the rest "share/my file.txt" is one path.
        const auto first = line.find(' ');
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) return std::nullopt;
        const auto digest = AppUpdateInstaller::parseSHA256Digest(line.substr(0, first));
        const auto modeText = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        // The digest must read exactly as the parser returns it, so other spellings of the same
        // value fail. A repeated path is refused, as a later line would otherwise replace the
        // earlier one. The list and its signature may not be listed because verifyTreeSignature
        // skips both on disk, and its count of seen files could then never match.
        if (!digest || *digest != line.substr(0, first) || (modeText != "0644" && modeText != "0755") || !isPlainRelativePath(path) ||
            isListItself(path) || files.contains(path))
            return std::nullopt;
        files[path] = {*digest, modeText == "0755" ? 0755u : 0644u};
    }
    return files;
}

// The map is walked in path order, so the same files give the same text, and with it the same
// bytes to sign. Any execute bit in the mode turns into 0755, which keeps the output within the
// two modes parseFileList accepts.
std::string formatFileList(const std::map<std::string, ListedFile>& files) {
    std::string text;
    for (const auto& [path, file] : files) text += fmt::format("{} {} {}\n", file.sha256, file.mode & 0111 ? "0755" : "0644", path);
    return text;
}

// Works in two passes with a reader each, so an archive with a bad entry at its end is refused
// before its first file reaches the disk. A failure in the second pass, such as a full disk,
// leaves the partly filled tree in `destination`; removing it is up to the caller.
fs::path extractReleaseArchive(const fs::path& archivePath, const fs::path& destination) {
    // First pass: judge every entry before anything is written.
    {
        ArchiveReader reader(archivePath);
        archive_entry* entry = nullptr;
        std::size_t count = 0;
        std::int64_t total = 0;
        int status;
        while ((status = archive_read_next_header(reader.handle, &entry)) == ARCHIVE_OK) {
            // Counted before the comparison: entry 100,000 still passes, the next one is refused.
            if (++count > maxEntries) refuse();
            const char* name = archive_entry_pathname(entry);
            if (!name) refuse();
            (void)innerPath(name);
            const auto type = archive_entry_filetype(entry);
            // Links are asked for apart from the file type, because a tar hard link can present
            // itself as a regular file.
            if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) refuse();
            if (type != AE_IFREG && type != AE_IFDIR) refuse();
            if (archive_entry_mode(entry) & (S_ISUID | S_ISGID | S_ISVTX)) refuse();
            // These are the sizes the headers state; this pass writes no content anywhere.
            total += archive_entry_size(entry);
            if (total > maxUnpackedBytes) refuse();
        }
        // The loop stops at any status other than ARCHIVE_OK, warnings included. Only a proper end
        // of the archive is accepted, so one that breaks off midway is refused here.
        if (status != ARCHIVE_EOF) refuse();
    }
    // Second pass: plain folders and files of our own, owner and permissions ours.
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) refuse(Kind::installFailed);
    const fs::path root = destination / topFolder;
    // Looks at the name without following it, so even a link that leads nowhere counts as taken.
    if (fs::exists(fs::symlink_status(root, error))) refuse(Kind::installFailed);
    // A plain mkdir fails on an existing name, where create_directories would quietly accept a
    // folder. The tree therefore starts out empty.
    if (::mkdir(root.c_str(), 0755) != 0) throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(errno, destination));
    ArchiveReader reader(archivePath);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.handle, &entry) == ARCHIVE_OK) {
        // None means the entry for the top folder itself, which was made just above.
        const auto inner = innerPath(archive_entry_pathname(entry));
        if (!inner) continue;
        const fs::path target = root / *inner;
        // An archive need not list a folder ahead of the files in it, so missing parents are made
        // on the way.
        fs::create_directories(target.parent_path(), error);
        if (error) throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(error.value(), destination));
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            // EEXIST is normal here: the folder may already have been made as the parent of an
            // earlier entry.
            if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(errno, destination));
            continue;
        }
        // O_EXCL with O_NOFOLLOW: an entry never writes through something an earlier one made.
        const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // A full disk is no fault of the archive; a name made twice (or through a link) is.
        if (descriptor < 0 && (errno == ENOSPC || errno == EDQUOT)) throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(errno, destination));
        if (descriptor < 0) refuse();
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int status;
        off_t written = 0;
        while ((status = archive_read_data_block(reader.handle, &block, &size, &offset)) == ARCHIVE_OK) {
            // Blocks carry their own offset, and a sparse file leaves gaps between them. With 4096
            // bytes written and the next block at 8192, the seek leaves a hole that reads as
            // zeros. If the seek fails, `status` is still ARCHIVE_OK, so the check after the close
            // refuses the archive.
            if (offset != written && ::lseek(descriptor, offset, SEEK_SET) < 0) break;
            const char* data = static_cast<const char*>(block);
            std::size_t done = 0;
            while (done < size) {
                const ssize_t n = ::write(descriptor, data + done, size - done);
                // write may take only part of the block, so the loop goes on from `done`. A result
                // of 0 is treated as a full disk; otherwise the loop could turn forever.
                if (n <= 0) {
                    // errno is saved before close, which may overwrite it.
                    const int code = n < 0 ? errno : ENOSPC;
                    ::close(descriptor);
                    throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(code, destination));
                }
                done += static_cast<std::size_t>(n);
            }
            written = offset + static_cast<off_t>(size);
        }
        ::close(descriptor);
        if (status != ARCHIVE_EOF) refuse();
    }
    return root;
}

// Judges what the tree says about itself, not who made it; that is the part of
// verifyTreeSignature. Run it after applyListedModes, since a freshly extracted executable is
// still 0644 and would fail the X_OK test.
void validateInstallTree(const fs::path& root, std::string_view expectedID, const std::optional<std::string>& expectedVersion) {
    const auto identity = readIdentity(root);
    // The executable path is checked before it is joined to the root: joining an absolute path
    // would drop the root altogether, and ".." pieces could lead out of the tree.
    if (!identity || identity->id != expectedID || !isPlainRelativePath(identity->executable)) refuse();
    const std::string version = PatternText::trimmingWhitespaceAndNewlines(identity->version);
    if (version.empty()) refuse();
    std::error_code error;
    const fs::path executable = root / identity->executable;
    if (!fs::is_regular_file(fs::symlink_status(executable, error)) || ::access(executable.c_str(), X_OK) != 0) refuse();
    if (expectedVersion) {
        const std::string expected = PatternText::trimmingWhitespaceAndNewlines(*expectedVersion);
        // A blank expected version counts as none given. The comparison is by text after trimming,
        // so "1.4.0" with a trailing line break matches "1.4.0", but "1.4" does not.
        if (!expected.empty() && expected != version) {
            FenroLog::error("Update", "安装包版本号不匹配: expected=" + expected + ", actual=" + version);
            throw AppUpdateInstallFailure(AppUpdateInstallError::versionMismatch(expected, version));
        }
    }
}

// Returns what the signature file claims, without checking any signature. The value proves nothing
// about the tree until verifyTreeSignature has accepted it.
std::optional<std::string> signingFingerprint(const fs::path& root) {
    const auto text = readText(root / signatureFile, 4096);
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string scheme, fingerprint;
    std::getline(lines, scheme);
    std::getline(lines, fingerprint);
    if (scheme != signatureScheme || fingerprint.empty()) return std::nullopt;
    return fingerprint;
}

// The key comes from the caller, never from the tree. The signature vouches for the list and the
// list for every other file, so the walk at the end must account for both sides: nothing on disk
// that is not listed, nothing listed that is not on disk.
void verifyTreeSignature(const fs::path& root, const Ed25519PublicKey& publicKey, const std::optional<std::string>& requiredTeam) {
    const auto signatureText = readText(root / signatureFile, 4096);
    const auto listText = readText(root / fileList);
    if (!signatureText || !listText) refuse();
    std::istringstream lines(*signatureText);
    std::string scheme, fingerprint, signature;
    std::getline(lines, scheme);
    std::getline(lines, fingerprint);
    std::getline(lines, signature);
    const std::string expected = AppUpdateInstaller::keyFingerprint(publicKey);
    // A tree signed with another key is turned down here by its fingerprint; the signature check
    // below still decides whether a matching name is true.
    if (scheme != signatureScheme || fingerprint != expected) refuse();
    if (requiredTeam && *requiredTeam != expected) refuse();
    const auto signatureBytes = platform::Base64::decode(PatternText::trimmingWhitespaceAndNewlines(signature));
    // The signature is checked over the very string that is parsed next, so the parser sees only
    // signed text and the file is not read a second time in between.
    if (!signatureBytes || !AppUpdateInstaller::verifyEd25519(publicKey, *listText, *signatureBytes)) refuse();
    const auto listed = parseFileList(*listText);
    if (!listed) refuse();
    // Walk the tree: only folders and listed regular files, each with its digest.
    std::size_t seen = 0;
    std::error_code error;
    // The iterator does not enter linked folders; a link shows up as an entry that is neither
    // folder nor regular file and is refused. A walk that fails simply ends the loop, which is why
    // `error` is tested again afterwards.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const auto status = it->symlink_status();
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) refuse();
        if (isListItself(relative)) continue;
        const auto found = listed->find(relative);
        if (found == listed->end()) refuse();
        // A file that cannot be hashed is treated like one with a wrong digest, so callers get a
        // single kind of failure.
        try {
            if (AppUpdateInstaller::computeSHA256(it->path()) != found->second.sha256) refuse();
        } catch (const std::runtime_error&) {
            refuse();
        }
        ++seen;
    }
    if (error || seen != listed->size()) refuse();
}

// Reads the list afresh and does not check its signature, so it must follow verifyTreeSignature on
// the same tree. The list, its signature and the folders keep the modes they have.
void applyListedModes(const fs::path& root) {
    const auto listText = readText(root / fileList);
    const auto listed = listText ? parseFileList(*listText) : std::nullopt;
    if (!listed) refuse();
    for (const auto& [path, file] : *listed) {
        if (::chmod((root / path).c_str(), file.mode & 0111 ? 0755 : 0644) != 0) refuse(Kind::installFailed);
    }
}

// ---- making releases

Ed25519PublicKey publicKeyOf(const std::vector<std::uint8_t>& privateKey) {
    // Expects the raw 32-byte Ed25519 key; for any other length OpenSSL returns no key and the
    // function throws.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()), FENRO_CRYPTO_FUNCTION(EVP_PKEY_free));
    if (!key) throw std::runtime_error("not an Ed25519 private key");
    Ed25519PublicKey publicKey{};
    std::size_t length = publicKey.size();
    EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length);
    return publicKey;
}

// Returns the raw 64-byte signature; callers encode it as Base64 before they store it.
std::vector<std::uint8_t> sign(std::string_view message, const std::vector<std::uint8_t>& privateKey) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()), FENRO_CRYPTO_FUNCTION(EVP_PKEY_free));
    if (!key) throw std::runtime_error("not an Ed25519 private key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), FENRO_CRYPTO_FUNCTION(EVP_MD_CTX_free));
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    // No digest is named because Ed25519 does its own hashing and takes the message in one call,
    // not in pieces.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        throw std::runtime_error("signing failed");
    signature.resize(length);
    return signature;
}

// The execute bits are taken from disk, so they have to be right before signing, and any later
// change to a listed file breaks verification. Existing list and signature files are overwritten.
void signTree(const fs::path& root, const std::vector<std::uint8_t>& privateKey) {
    std::map<std::string, ListedFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto status = entry.symlink_status();
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        // Leaving out an earlier list and signature lets the same tree be signed again.
        if (fs::is_directory(status) || isListItself(relative)) continue;
        // Stops instead of skipping: verifyTreeSignature would refuse a tree that holds such an
        // entry.
        if (!fs::is_regular_file(status)) throw std::runtime_error("not a regular file: " + relative);
        if (!isPlainRelativePath(relative)) throw std::runtime_error("path cannot be listed: " + relative);
        const auto perms = fs::status(entry.path()).permissions();
        files[relative] = {AppUpdateInstaller::computeSHA256(entry.path()), (perms & fs::perms::owner_exec) != fs::perms::none ? 0755u : 0644u};
    }
    const std::string list = formatFileList(files);
    std::ofstream(root / fileList, std::ios::binary | std::ios::trunc) << list;
    const auto fingerprint = AppUpdateInstaller::keyFingerprint(publicKeyOf(privateKey));
    // Three lines in the order the readers take them: scheme, fingerprint, signature. What is
    // signed is `list` itself, the same bytes just written to the list file.
    std::ofstream(root / signatureFile, std::ios::binary | std::ios::trunc)
        << signatureScheme << "\n" << fingerprint << "\n" << platform::Base64::encode(sign(list, privateKey)) << "\n";
}

void writeArchive(const fs::path& root, const fs::path& archivePath) {
    std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(), FENRO_ON_DEMAND_FUNCTION(FENRO_ARCHIVE_LIBRARY, archive_write_free));
    archive_write_add_filter_gzip(out.get());
    // Restricted pax stays with the plain tar header and adds extended ones only where a name or
    // value does not fit.
    archive_write_set_format_pax_restricted(out.get());
    if (archive_write_open_filename(out.get(), archivePath.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write the archive");
    auto add = [&](const fs::path& file, const std::string& name, bool directory) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), FENRO_ON_DEMAND_FUNCTION(FENRO_ARCHIVE_LIBRARY, archive_entry_free));
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), directory ? AE_IFDIR : AE_IFREG);
        const auto perms = fs::status(file).permissions();
        archive_entry_set_perm(entry.get(), directory || (perms & fs::perms::owner_exec) != fs::perms::none ? 0755 : 0644);
        std::string content;
        if (!directory) content = readText(file, static_cast<std::size_t>(maxUnpackedBytes)).value_or("");
        // The tar header states the size ahead of the data, so the whole file is read into memory
        // first.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
        archive_write_header(out.get(), entry.get());
        if (!content.empty()) archive_write_data(out.get(), content.data(), content.size());
    };
    add(root, std::string(topFolder), true);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry.path());
    // Sorting puts a folder ahead of its contents and frees the order of entries from that of the
    // file system.
    std::sort(entries.begin(), entries.end());
    for (const auto& path : entries) {
        add(path, std::string(topFolder) + "/" + fs::relative(path, root).generic_string(), fs::is_directory(fs::symlink_status(path)));
    }
    archive_write_close(out.get());
}

// Changes the manifest in place, so every field the canonical text draws on must be final before
// the call.
void signManifest(RemoteVersionPayload& manifest, const std::vector<std::uint8_t>& privateKey) {
    manifest.signatureVersion = std::string(AppUpdateInstaller::expectedManifestSignatureVersion);
    manifest.signature = platform::Base64::encode(sign(AppUpdateInstaller::canonicalManifestPayload(manifest), privateKey));
    // Clears the signature of earlier notes, so that a manifest signed again after its notes were
    // dropped does not keep a stale one.
    manifest.releaseNotesSignature.reset();
    if (manifest.releaseNotes)
        manifest.releaseNotesSignature = platform::Base64::encode(sign(AppUpdateInstaller::canonicalReleaseNotesPayload(manifest), privateKey));
}

} // namespace morvane::app::ReleaseTree
