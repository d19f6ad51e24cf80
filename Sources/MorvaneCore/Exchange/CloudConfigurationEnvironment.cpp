#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"

#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/FileDescriptor.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SHA256.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvane {

namespace {

namespace fs = std::filesystem;
namespace Files = platform::Files;
using ReadOutcome = CloudConfigurationEnvironment::ReadOutcome;
using Env = CloudConfigurationEnvironment;

constexpr const char* category = "CloudSync";

bool isPermissionCode(int code) { return code == EACCES || code == EPERM; }

// The error of a file operation inside the sync folder, by its cause; one without a text of its
// own carries the system's words.
CloudSyncFailure coordinationError(const platform::PosixError& error) {
    switch (error.code) {
    case ENOSPC:
    case EDQUOT: return CloudSyncError::diskFull;
    case EROFS: return CloudSyncError::readOnlyFolder;
    // A file larger than any sync file (read with a bound).
    case EFBIG: return CloudSyncError::payloadTooLarge;
    case EACCES:
    case EPERM: return CloudSyncError::permissionDenied;
    default: return CloudSyncFailure(CloudSyncError::unavailable, error.description());
    }
}
CloudSyncFailure coordinationError(int code, const char* operation, const fs::path& path) {
    return coordinationError(platform::PosixError{code, operation, path.string()});
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::int64_t milliseconds(double seconds) { return static_cast<std::int64_t>(std::trunc(seconds * 1000)); }

// Which file was read: removing a copy after settling it checks that the name still holds it
// (the syncing program may have written a newer copy there meanwhile, one nobody has kept).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
    static FileIdentity of(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
    }
};

struct OwnFile {
    std::string data;
    double modificationDate = 0;
    FileIdentity identity;
    nlink_t links = 1;
};

struct Refusal {
    CloudIgnoredCopy::Reason reason;
    int code = 0;
};

// Reads a file of the shared folder only when it is a regular file this user owns. The open
// follows no link (a planted link would hand over whatever it names) and does not wait (a FIFO
// would hold the reader, and the folder's lock, until a writer came); what the open file is, and
// whose, is read from the open descriptor, so nothing can be swapped in between.
std::expected<OwnFile, Refusal> readOwnRegularFile(const platform::FileDescriptor& folder, const std::string& name) {
    int raw;
    do {
        raw = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        const int code = errno;
        return std::unexpected(Refusal{code == ELOOP ? CloudIgnoredCopy::Reason::notOwnRegularFile : CloudIgnoredCopy::Reason::unreadable, code});
    }
    platform::FileDescriptor fd(raw);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(Refusal{CloudIgnoredCopy::Reason::unreadable, errno});
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::unexpected(Refusal{CloudIgnoredCopy::Reason::notOwnRegularFile, 0});
    constexpr std::size_t limit = ConfigurationTransfer::maxPayloadBytes + 1;
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit) return std::unexpected(Refusal{CloudIgnoredCopy::Reason::unreadable, EFBIG});
    OwnFile file;
    file.identity = FileIdentity::of(info);
    file.links = info.st_nlink;
    file.modificationDate = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    file.data.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(Refusal{CloudIgnoredCopy::Reason::unreadable, errno});
        if (n == 0) return file;
        if (file.data.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(Refusal{CloudIgnoredCopy::Reason::unreadable, EFBIG});
        file.data.append(buffer, static_cast<std::size_t>(n));
    }
}

CloudSyncFailure syncErrorOf(const Refusal& refusal, const fs::path& path) {
    return refusal.reason == CloudIgnoredCopy::Reason::notOwnRegularFile ? CloudSyncFailure(CloudSyncError::untrustedFile)
                                                                         : coordinationError(refusal.code, "read", path);
}

// Whether the bytes are a sync file: one that reads as a pulled payload, or an envelope this
// version cannot use (a newer schema, a configuration that fails today's checks) that must still
// not be lost. Nothing else is ever copied into the backups.
bool isSyncPayload(std::string_view data, std::optional<bool> decodes = std::nullopt) {
    if (data.empty()) return false;
    if (decodes ? *decodes : decodeCloudPayload(data).has_value()) return true;
    if (data.size() > ConfigurationTransfer::maxPayloadBytes || ConfigurationTransfer::isTooDeeplyNested(data)) return false;
    const auto json = nlohmann::json::parse(data, nullptr, false);
    return json.is_object() && json.contains("deviceName") && json.contains("syncedAt") && json.contains("config");
}

// Whether an entry of one of the product's folders is a file this program may remove: a regular
// file (or a link, which removing never follows) of this user; never a folder, nor another's file.
bool isOwnRemovable(const platform::FileStatus& status) {
    return (status.type == platform::FileType::regular || status.type == platform::FileType::symlink) && status.owner == ::geteuid();
}

// The chosen folder and the product folder inside it, held open. The chosen folder is the
// person's own choice and is opened as named (a link to it is theirs to make); every folder below
// it is opened from its parent's descriptor without following a link, and must be a folder of
// this user, so nothing is read, written or removed anywhere a link or another user points.
struct SyncFolder {
    fs::path chosenPath;
    platform::FileDescriptor chosen;
    fs::path productPath;
    // Invalid when the product folder does not exist (only when it was not to be made).
    std::shared_ptr<platform::FileDescriptor> product = std::make_shared<platform::FileDescriptor>();

    fs::path syncFilePath() const { return productPath / Env::syncFileName; }
};

// Opens (and, when asked, first makes) the folder `name` inside `parent`. None: it does not exist.
CloudSyncResult<std::optional<platform::FileDescriptor>> openOwnFolder(const platform::FileDescriptor& parent, const fs::path& parentPath,
                                                                        std::string_view name, bool create) {
    const fs::path path = parentPath / name;
    if (create) {
        if (auto made = Files::createDirectoryAt(parent, name, 0755); !made) {
            FenroLog::warning(category, "Failed creating a folder in the sync folder: " + made.error().description());
            return std::unexpected(coordinationError(made.error().code, "mkdir", path));
        }
    }
    auto opened = Files::openDirectoryAt(parent, name);
    if (!opened) {
        const int code = opened.error().code;
        if (code == ENOENT && !create) return std::optional<platform::FileDescriptor>();
        if (code == ELOOP || code == ENOTDIR) {
            const auto status = Files::lstatAt(parent, name);
            const bool isLink = code == ELOOP || (status && status->type == platform::FileType::symlink);
            FenroLog::warning(category, std::string(isLink ? "Sync folder refused: a symbolic link, not followed: "
                                                           : "Sync folder refused: not a folder: ") + path.string());
            return std::unexpected(CloudSyncFailure(isLink ? CloudSyncError::linkedFolder : CloudSyncError::foreignFolder, path.string()));
        }
        FenroLog::warning(category, "Failed opening a folder in the sync folder: " + opened.error().description());
        return std::unexpected(coordinationError(code, "open", path));
    }
    const auto status = Files::fstat(*opened);
    if (!status) return std::unexpected(coordinationError(status.error().code, "fstat", path));
    if (status->type != platform::FileType::directory || status->owner != ::geteuid()) {
        FenroLog::warning(category, "Sync folder refused: a folder of another user: " + path.string());
        return std::unexpected(CloudSyncFailure(CloudSyncError::foreignFolder, path.string()));
    }
    return std::optional<platform::FileDescriptor>(std::move(*opened));
}

// The chosen folder must exist, be a folder and be readable; writing is asked of it only by the
// operations that write, which then fail with their own cause. With `createProduct` the product
// folder is made when missing; without it a missing product folder is left invalid.
CloudSyncResult<SyncFolder> openSyncFolder(const std::function<std::optional<fs::path>()>& folder, bool createProduct) {
    const auto chosen = folder ? folder() : std::nullopt;
    if (!chosen || chosen->empty()) return std::unexpected(CloudSyncError::notSignedIn);
    int raw;
    do {
        raw = ::open(chosen->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        const int code = errno;
        if (isPermissionCode(code)) return std::unexpected(CloudSyncError::permissionDenied);
        if (code == ENOENT || code == ENOTDIR) return std::unexpected(CloudSyncError::iCloudDriveDisabled);
        return std::unexpected(coordinationError(code, "open", *chosen));
    }
    SyncFolder at;
    at.chosenPath = *chosen;
    at.chosen = platform::FileDescriptor(raw);
    at.productPath = *chosen / Env::productFolderName;
    if (::faccessat(at.chosen.get(), ".", R_OK | X_OK, AT_EACCESS) != 0) {
        const int code = errno;
        return std::unexpected(isPermissionCode(code) ? CloudSyncFailure(CloudSyncError::permissionDenied) : coordinationError(code, "access", *chosen));
    }
    auto product = openOwnFolder(at.chosen, at.chosenPath, Env::productFolderName, createProduct);
    if (!product) return std::unexpected(product.error());
    if (*product) *at.product = std::move(**product);
    return at;
}

bool isWritable(const platform::FileDescriptor& folder) { return ::faccessat(folder.get(), ".", W_OK, AT_EACCESS) == 0; }

// The lock file, held while the descriptor lives; other machines' writers are processes here.
// A folder this user can only read is read under a lock opened for reading (flock does not ask
// for writing), or under none when no lock file was ever made there.
class FolderLock {
public:
    static CloudSyncResult<FolderLock> acquire(const SyncFolder& at, bool exclusive, bool mayWrite) {
        const std::string name(Env::lockFileName);
        const fs::path path = at.productPath / name;
        const auto open = [&](int flags) {
            int fd;
            do {
                fd = ::openat(at.product->get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            } while (fd < 0 && errno == EINTR);
            return fd;
        };
        int raw = open(mayWrite ? O_RDWR | O_CREAT : O_RDONLY);
        // A lock file this user may not write (another user's, or one on a read-only mount) still
        // serves: flock asks only for an open file.
        if (raw < 0 && mayWrite && (isPermissionCode(errno) || errno == EROFS)) {
            const int refused = errno;
            raw = open(O_RDONLY);
            if (raw < 0) errno = refused;
        }
        if (raw < 0) {
            const int code = errno;
            if (!mayWrite && code == ENOENT) return FolderLock(platform::FileDescriptor());
            if (code == ELOOP) return std::unexpected(CloudSyncError::untrustedFile);
            return std::unexpected(coordinationError(code, "open", path));
        }
        platform::FileDescriptor fd(raw);
        const auto status = Files::fstat(fd);
        if (!status) return std::unexpected(coordinationError(status.error().code, "fstat", path));
        if (status->type != platform::FileType::regular) return std::unexpected(CloudSyncError::untrustedFile);
        // Locks made by earlier versions were readable by everyone.
        if (status->owner == ::geteuid() && (status->permissions & 077) != 0 && mayWrite) (void)::fchmod(fd.get(), Env::backupFileMode);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Env::lockTimeoutSeconds);
        while (::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(coordinationError(errno, "flock", path));
            if (std::chrono::steady_clock::now() >= deadline) {
                FenroLog::warning(category, "Sync folder lock is held elsewhere: " + path.string());
                return std::unexpected(CloudSyncError::folderBusy);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return FolderLock(std::move(fd));
    }

private:
    explicit FolderLock(platform::FileDescriptor fd) : fd_(std::move(fd)) {}
    platform::FileDescriptor fd_;
};

// Temporary files of writers that died before their rename: only ever removed under the writer's
// lock, and only this user's own.
void removeStaleTemporaries(const SyncFolder& at) {
    const auto entries = Files::listAt(*at.product);
    if (!entries) return;
    const std::string prefix = "." + std::string(Env::syncFileName) + ".tmp-";
    for (const auto& entry : *entries) {
        if (entry.name.starts_with(prefix) && isOwnRemovable(entry.status)) (void)Files::removeAt(*at.product, entry.name);
    }
}

void backupSyncFile(const SyncFolder& at, const platform::FileDescriptor& backups, const fs::path& backupsPath, double timestamp) {
    auto current = readOwnRegularFile(*at.product, std::string(Env::syncFileName));
    if (!current) {
        if (current.error().code != ENOENT) FenroLog::warning(category, "Sync file left out of the backups: not a readable regular file of this user");
        return;
    }
    if (!isSyncPayload(current->data)) {
        FenroLog::warning(category, "Sync file left out of the backups: its bytes are no sync file");
        return;
    }
    const std::string stamp = std::to_string(milliseconds(timestamp));
    std::string name = std::string(Env::preWriteBackupPrefix) + stamp + ".fenroconfig";
    if (Files::lstatAt(backups, name)) {
        name = std::string(Env::preWriteBackupPrefix) + stamp + "_" + UUID::random().uuidString().substr(0, 6) + ".fenroconfig";
    }
    if (auto written = Files::replaceAtomicallyAt(backups, name, current->data, Env::backupFileMode); !written) {
        FenroLog::warning(category, "Failed saving a backup of the sync file in " + backupsPath.string() + ": " + written.error().description());
    }
    Env::pruneBackups(backups, Env::preWriteBackupPrefix, Env::preWriteBackupsKept);
}

std::vector<CloudConflictVersion> conflictVersions(const SyncFolder& at) {
    std::vector<CloudConflictVersion> versions;
    const auto entries = Files::listAt(*at.product);
    if (!entries) return versions;
    for (const auto& entry : *entries) {
        // Links and special files named like copies are listed too: reading refuses them, and
        // the outcome names them.
        if (!Env::isConflictCopyName(entry.name)) continue;
        const fs::path path = at.productPath / entry.name;
        CloudConflictVersion version;
        version.id = "conflict-" + std::to_string(versions.size());
        version.path = path;
        version.modificationDate = entry.status.modificationDate;
        const auto read = std::make_shared<std::optional<FileIdentity>>();
        version.readData = [product = at.product, name = entry.name, path, read]() -> CloudSyncResult<std::string> {
            auto file = readOwnRegularFile(*product, name);
            if (!file) return std::unexpected(syncErrorOf(file.error(), path));
            *read = file->identity;
            return std::move(file->data);
        };
        // Only a version that was read (a regular file of this user) is ever marked resolved, and
        // only while its name still holds the bytes that were read.
        version.markResolved = [product = at.product, name = entry.name, path, read]() -> CloudSyncResult<void> {
            struct stat info {};
            if (::fstatat(product->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) return {};
                return std::unexpected(coordinationError(errno, "stat", path));
            }
            if (!*read || FileIdentity::of(info) != **read) {
                return std::unexpected(CloudSyncFailure(CloudSyncError::unavailable, "the copy changed after it was read: " + path.string()));
            }
            if (auto removed = Files::removeAt(*product, name); !removed && removed.error().code != ENOENT) {
                return std::unexpected(coordinationError(removed.error().code, "unlink", path));
            }
            return {};
        };
        versions.push_back(std::move(version));
    }
    return versions;
}

CloudSyncResult<void> writeSyncFile(const SyncFolder& at, const std::string& data) {
    // For this user alone, as the backups are: it holds the person's configuration.
    if (auto written = Files::replaceAtomicallyAt(*at.product, Env::syncFileName, data, Env::backupFileMode); !written) {
        FenroLog::warning(category, "Sync folder coordinated write failed: " + written.error().description());
        return std::unexpected(coordinationError(written.error().code, written.error().operation.c_str(), at.syncFilePath()));
    }
    return {};
}

bool syncFileExists(const SyncFolder& at) { return at.product->isValid() && Files::lstatAt(*at.product, Env::syncFileName).has_value(); }

using Digest = platform::SHA256::Digest;

Digest digestOf(std::string_view bytes) {
    return platform::SHA256::of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The millisecond stamp after a backup's prefix (0 when there is none).
std::int64_t stampAfter(std::string_view name, std::string_view prefix) {
    const std::string rest(name.substr(prefix.size()));
    const std::string digits = rest.substr(0, rest.find_first_not_of("0123456789"));
    return digits.empty() || digits.size() > 18 ? 0 : std::stoll(digits);
}

// A backup this program wrote: a regular file of this user with no other name. A hard link named
// like one holds the bytes of a file elsewhere, which anyone may change or remove there: it is
// never taken as the copy that keeps a conflict's bytes, counted, or removed.
bool isOwnBackup(const platform::FileDescriptor& folder, const platform::DirectoryEntry& entry, std::string_view prefix) {
    if (!entry.name.starts_with(prefix) || entry.status.type != platform::FileType::regular || entry.status.owner != ::geteuid()) return false;
    struct stat info {};
    return ::fstatat(folder.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

} // namespace

bool CloudConfigurationEnvironment::isConflictCopyName(std::string_view fileName) {
    const std::string name = lowercased(std::string(fileName));
    const std::string stem = "fenro_config_sync";
    if (!name.starts_with(stem) || name == syncFileName || name.starts_with(preWriteBackupPrefix)) return false;
    return name.find("conflict") != std::string::npos && name.ends_with(".fenroconfig");
}

void CloudConfigurationEnvironment::pruneBackups(const platform::FileDescriptor& folder, std::string_view prefix, std::size_t kept) {
    const auto entries = Files::listAt(folder);
    if (!entries) return;
    struct Copy {
        std::int64_t stamp;
        std::string name;
    };
    std::vector<Copy> copies;
    for (const auto& entry : *entries) {
        // Only this program's own copies: what another user or program put there is not ours to remove.
        if (!isOwnBackup(folder, entry, prefix)) continue;
        copies.push_back({stampAfter(entry.name, prefix), entry.name});
    }
    if (copies.size() <= kept) return;
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.stamp != b.stamp ? a.stamp > b.stamp : a.name > b.name; });
    for (std::size_t i = kept; i < copies.size(); ++i) (void)Files::removeAt(folder, copies[i].name);
}

namespace {

// One copy of the sync file while conflicts are settled: what ranks it, and its bytes only while
// it is the best so far or the one being read.
struct ConflictCandidate {
    bool isCurrent = false;
    std::size_t index = 0;
    std::string id;
    std::optional<fs::path> path;
    const CloudConflictVersion* version = nullptr;
    // The sync file's content is the caller's; a version's bytes are its own.
    const std::string* external = nullptr;
    std::string owned;
    std::string_view data() const { return external ? std::string_view(*external) : std::string_view(owned); }
    std::optional<std::pair<AppConfig, std::optional<CloudSyncMetadata>>> decoded;
    // What the copy claims, and what it is ranked by.
    double claimed = 0;
    double timestamp = 0;
    bool isBelievable = true;
    bool isSyncPayload = false;
    // A copy that reads as a configuration ranks above any that does not.
    auto rank() const { return std::tuple{decoded.has_value(), isBelievable, timestamp}; }
};

// The conflict backups in the backups folder (this user's regular files), oldest first. A losing
// copy that one of them holds already is not written again, so a copy that comes back read after
// read is kept once. Files are told apart by size from the listing and read and hashed only when
// a copy or another backup of the same size is met.
class KeptConflictBackups {
public:
    KeptConflictBackups(const platform::FileDescriptor& folder, const fs::path& path) : folder_(folder), path_(path) {
        const auto entries = Files::listAt(folder);
        if (!entries) return;
        for (const auto& entry : *entries) {
            if (!isOwnBackup(folder, entry, Env::conflictBackupPrefix)) continue;
            kept_.push_back({stampAfter(entry.name, Env::conflictBackupPrefix), entry.name, entry.status.size, std::nullopt, false});
        }
        std::sort(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return std::tie(a.stamp, a.name) < std::tie(b.stamp, b.name); });
    }

    // Of backups with the same bytes (earlier reads, other machines) only the oldest stays: two
    // machines settling at once keep the same one, and no content loses its last copy.
    void removeRepeats() {
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            for (std::size_t j = i + 1; j < kept_.size();) {
                if (kept_[j].size != kept_[i].size || !sameBytes(kept_[i], kept_[j])) {
                    ++j;
                    continue;
                }
                if (auto removed = Files::removeAt(folder_, kept_[j].name); !removed && removed.error().code != ENOENT) {
                    ++j;
                    continue;
                }
                FenroLog::info(category, "Removed a conflict backup that repeats an older one: " + kept_[j].name);
                kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(j));
            }
        }
    }

    // The backup that holds these bytes already, if one does.
    std::optional<fs::path> holding(std::string_view bytes, const Digest& digest) {
        for (auto& kept : kept_) {
            if (kept.size == bytes.size() && contentDigest(kept) == digest) return path_ / kept.name;
        }
        return std::nullopt;
    }

    void add(std::string name, std::size_t size, const Digest& digest) {
        kept_.push_back({std::numeric_limits<std::int64_t>::max(), std::move(name), size, digest, false});
    }

private:
    struct Kept {
        std::int64_t stamp = 0;
        std::string name;
        std::uint64_t size = 0;
        std::optional<Digest> digest;
        // Its bytes could not be read: it matches nothing.
        bool unreadable = false;
    };
    std::optional<Digest> contentDigest(Kept& kept) {
        if (!kept.digest && !kept.unreadable) {
            // The name may have been given to another file since the listing: only one of no other name counts.
            if (auto file = readOwnRegularFile(folder_, kept.name); file && file->links == 1) kept.digest = digestOf(file->data);
            else kept.unreadable = true;
        }
        return kept.digest;
    }
    bool sameBytes(Kept& a, Kept& b) {
        const auto first = contentDigest(a);
        return first && first == contentDigest(b);
    }
    const platform::FileDescriptor& folder_;
    fs::path path_;
    std::vector<Kept> kept_;
};

// What the backups in the open backups folder take.
std::optional<CloudBackupsUsage> backupsUsage(const platform::FileDescriptor& folder, const fs::path& path) {
    const auto entries = Files::listAt(folder);
    if (!entries) return std::nullopt;
    CloudBackupsUsage usage{path, 0};
    for (const auto& entry : *entries) {
        if (isOwnBackup(folder, entry, Env::conflictBackupPrefix) || isOwnBackup(folder, entry, Env::preWriteBackupPrefix)) usage.bytes += entry.status.size;
    }
    return usage;
}

} // namespace

CloudSyncResult<ReadOutcome> CloudConfigurationEnvironment::resolveConflicts(
    const std::string& currentData, std::optional<double> currentModificationDate, const std::vector<CloudConflictVersion>& versions,
    const platform::FileDescriptor& backupsFolder, const std::filesystem::path& backupsPath, double now,
    const std::function<CloudSyncResult<void>(const std::string&)>& promote) {
    // One candidate's bytes at a time, beside the best so far: a folder of many large copies is
    // settled in the memory of two. A copy is kept aside the moment it loses, so every loser's
    // backup is on disk before the winner is promoted and before any copy is removed.
    constexpr double distantPast = -62'135'596'800.0;
    // Any time is believed up to a little past this machine's clock; a copy claiming a later one
    // (a clock far ahead, or a date chosen to win every conflict) is ranked as if written at that
    // limit, and after every copy whose time is believable, so it cannot keep winning.
    const double latestBelievable = now + futureToleranceSeconds;
    const auto describe = [&](ConflictCandidate& c, std::optional<double> fileDate) {
        if (auto decoded = decodeCloudPayload(c.data())) c.decoded = std::move(*decoded);
        c.claimed = fileDate.value_or(distantPast);
        if (c.decoded && c.decoded->second) c.claimed = c.decoded->second->syncedAt;
        c.isBelievable = c.claimed <= latestBelievable;
        c.timestamp = std::min(c.claimed, latestBelievable);
        c.isSyncPayload = isSyncPayload(c.data(), c.decoded.has_value());
    };

    ReadOutcome outcome;
    const std::string ms = std::to_string(milliseconds(now));
    // The versions that may be removed once the winner is in place: read and empty, or kept aside.
    std::vector<const CloudConflictVersion*> settled;
    // The backups kept so far, by earlier reads and this one: identical bytes share one file.
    KeptConflictBackups kept(backupsFolder, backupsPath);
    kept.removeRepeats();
    std::optional<CloudSyncFailure> currentNotKept;
    const auto setAside = [&](ConflictCandidate& c) {
        if (c.data().empty()) return;
        CloudConflictLoser loser{c.id, c.isCurrent, c.path, std::nullopt, std::nullopt, !c.isBelievable, std::nullopt};
        if (c.decoded && c.decoded->second) {
            loser.deviceName = c.decoded->second->deviceName;
            loser.syncedAt = c.decoded->second->syncedAt;
        }
        bool isKept = false;
        if (!c.isSyncPayload) {
            // Only the sync file's own content can get here: bytes that are no sync file are not copied.
            FenroLog::warning(category, "Losing version left out of the backups (" + c.id + "): no sync file");
        } else {
            const auto digest = digestOf(c.data());
            if (auto same = kept.holding(c.data(), digest)) {
                loser.backupURL = std::move(*same);
                isKept = true;
            } else {
                std::string safeId = c.id;
                std::replace(safeId.begin(), safeId.end(), '/', '_');
                const std::string name = std::string(conflictBackupPrefix) + ms + "_" + std::to_string(c.index) + "_" + safeId + ".fenroconfig";
                const fs::path target = backupsPath / name;
                if (auto saved = Files::replaceAtomicallyAt(backupsFolder, name, c.data(), backupFileMode); !saved) {
                    FenroLog::warning(category, "Failed saving conflict backup (" + c.id + "): " + saved.error().description());
                    if (c.isCurrent) currentNotKept = coordinationError(saved.error().code, saved.error().operation.c_str(), target);
                } else {
                    outcome.backupURLs.push_back(target);
                    kept.add(name, c.data().size(), digest);
                    loser.backupURL = target;
                    isKept = true;
                }
            }
        }
        // A copy whose bytes could not be kept stays where it is, for a later read to settle.
        if (c.version && isKept) settled.push_back(c.version);
        if (c.version && !isKept) {
            FenroLog::warning(category, "Conflict version left in place (" + c.id + "): its backup could not be written");
            outcome.ignoredCopies.push_back({c.id, c.path, CloudIgnoredCopy::Reason::notKept});
        }
        outcome.losingVersions.push_back(std::move(loser));
        c.owned.clear();
        c.owned.shrink_to_fit();
        c.decoded.reset();
    };

    ConflictCandidate best;
    best.isCurrent = true;
    best.id = "current";
    best.external = &currentData;
    describe(best, currentModificationDate);
    // A backup's index is the copy's place among the copies that took part (the sync file's own
    // content 0), not among the versions found: one left alone moves no later one's number.
    std::size_t candidates = 1;
    for (const auto& version : versions) {
        auto bytes = version.readData ? version.readData() : CloudSyncResult<std::string>(std::unexpected(CloudSyncError::unavailable));
        if (!bytes) {
            const auto* error = bytes.error().syncError();
            const auto reason = error && *error == CloudSyncError::untrustedFile ? CloudIgnoredCopy::Reason::notOwnRegularFile
                                                                                 : CloudIgnoredCopy::Reason::unreadable;
            FenroLog::warning(category, "Conflict version left alone (" + version.id + "): " + bytes.error().description());
            outcome.ignoredCopies.push_back({version.id, version.path, reason});
            continue;
        }
        if (bytes->empty()) {
            settled.push_back(&version);
            continue;
        }
        ConflictCandidate next;
        next.id = version.id;
        next.path = version.path;
        next.version = &version;
        next.owned = std::move(*bytes);
        describe(next, version.modificationDate);
        if (!next.isSyncPayload) {
            FenroLog::warning(category, "Conflict version left alone (" + version.id + "): no sync file");
            outcome.ignoredCopies.push_back({version.id, version.path, CloudIgnoredCopy::Reason::notSyncPayload});
            continue;
        }
        next.index = candidates++;
        // A tie goes to the copy met first, the sync file's own content before every other.
        if (best.rank() < next.rank()) std::swap(best, next);
        setAside(next);
    }
    // The sync file's own content is replaced only once it is kept: else nothing is settled.
    if (currentNotKept) return std::unexpected(*currentNotKept);
    std::string winnerBytes(best.data());
    best.owned.clear();
    best.owned.shrink_to_fit();
    best.decoded.reset();
    if (!best.isCurrent) {
        if (auto promoted = promote(winnerBytes); !promoted) {
            FenroLog::warning(category, "Failed promoting winning conflict version: " + promoted.error().description());
            return std::unexpected(promoted.error());
        }
        settled.push_back(best.version);
    }
    for (const auto* version : settled) {
        if (!version->markResolved) continue;
        if (auto resolved = version->markResolved(); !resolved) {
            FenroLog::warning(category, "Failed marking conflict version resolved (" + version->id + "): " + resolved.error().description());
        }
    }
    std::stable_sort(outcome.losingVersions.begin(), outcome.losingVersions.end(), [](const auto& a, const auto& b) {
        return a.syncedAt.value_or(-INFINITY) > b.syncedAt.value_or(-INFINITY);
    });
    FenroLog::info(category, fmt::format("Resolved {} sync folder conflict version(s); winner={}, backups={}, ignored={}", settled.size(),
                                         best.id, outcome.backupURLs.size(), outcome.ignoredCopies.size()));
    if (!winnerBytes.empty()) outcome.data = std::move(winnerBytes);
    outcome.resolvedConflictCount = static_cast<int>(settled.size());
    return outcome;
}

CloudConfigurationEnvironment CloudConfigurationEnvironment::live(std::function<std::optional<std::filesystem::path>()> syncFolder) {
    CloudConfigurationEnvironment env;
    // Reading is all a pull or an inspection needs; the push asks for writing when it writes.
    env.preflightContainer = [syncFolder]() -> CloudSyncResult<void> {
        auto at = openSyncFolder(syncFolder, false);
        if (!at) return std::unexpected(at.error());
        return {};
    };
    env.writeCoordinated = [syncFolder](const std::string& data) -> CloudSyncResult<CloudItemUploadInspection> {
        auto at = openSyncFolder(syncFolder, true);
        if (!at) return std::unexpected(at.error());
        auto lock = FolderLock::acquire(*at, true, true);
        if (!lock) return std::unexpected(lock.error());
        const fs::path backupsPath = at->productPath / backupsFolderName;
        auto backups = openOwnFolder(*at->product, at->productPath, backupsFolderName, true);
        if (!backups) return std::unexpected(backups.error());
        removeStaleTemporaries(*at);
        if (syncFileExists(*at)) backupSyncFile(*at, **backups, backupsPath, platform::clock().wall());
        if (auto written = writeSyncFile(*at, data); !written) return std::unexpected(written.error());
        if (!syncFileExists(*at)) return std::unexpected(coordinationError(ENOENT, "stat", at->syncFilePath()));
        // The file is in the synced folder; whether the syncing program has sent it on is not
        // something this machine can tell.
        return CloudItemUploadInspection{true, false, false, std::nullopt};
    };
    env.inspectDownloadState = [syncFolder]() -> CloudSyncResult<CloudItemDownloadState> {
        auto at = openSyncFolder(syncFolder, false);
        if (!at) return std::unexpected(at.error());
        return syncFileExists(*at) ? CloudItemDownloadState::downloaded() : CloudItemDownloadState::notPresent();
    };
    // A synced folder holds whole files: there is nothing to ask for.
    env.triggerDownload = []() -> CloudSyncResult<void> { return {}; };
    env.readCoordinatedWithConflicts = [syncFolder]() -> CloudSyncResult<ReadOutcome> {
        auto at = openSyncFolder(syncFolder, false);
        if (!at) return std::unexpected(at.error());
        // The key-value store of the other system has no counterpart here: without a file there is no data.
        if (!syncFileExists(*at)) return ReadOutcome{};
        // Exclusive: settling conflicts may replace the file. A folder this user cannot write is
        // only read: its conflicts wait for a pull that can settle them.
        const bool writable = isWritable(*at->product);
        auto lock = FolderLock::acquire(*at, writable, writable);
        if (!lock) return std::unexpected(lock.error());
        auto current = readOwnRegularFile(*at->product, std::string(syncFileName));
        if (!current) {
            if (current.error().code == ENOENT) return ReadOutcome{};
            FenroLog::warning(category, current.error().reason == CloudIgnoredCopy::Reason::notOwnRegularFile
                                            ? "Sync file refused: not a regular file of this user"
                                            : "Sync folder coordinated read failed: " + platform::PosixError{current.error().code, "read", at->syncFilePath().string()}.description());
            return std::unexpected(syncErrorOf(current.error(), at->syncFilePath()));
        }
        const auto versions = writable ? conflictVersions(*at) : std::vector<CloudConflictVersion>{};
        if (!writable) FenroLog::info(category, "Sync folder is not writable: read without settling conflict copies");
        if (!versions.empty()) {
            const fs::path backupsPath = at->productPath / backupsFolderName;
            // The losing versions are kept there before any copy is removed: a folder that is
            // not ours refuses the whole settling, and every copy stays.
            auto backups = openOwnFolder(*at->product, at->productPath, backupsFolderName, true);
            if (!backups) return std::unexpected(backups.error());
            auto settled = resolveConflicts(current->data, current->modificationDate, versions, **backups, backupsPath, platform::clock().wall(),
                                            [&](const std::string& winner) { return writeSyncFile(*at, winner); });
            if (settled) settled->backups = backupsUsage(**backups, backupsPath);
            return settled;
        }
        if (current->data.empty()) return ReadOutcome{};
        ReadOutcome outcome{std::move(current->data), 0, {}};
        const fs::path backupsPath = at->productPath / backupsFolderName;
        if (auto backups = openOwnFolder(*at->product, at->productPath, backupsFolderName, false); backups && *backups)
            outcome.backups = backupsUsage(**backups, backupsPath);
        return outcome;
    };
    env.deviceName = [] { return currentDeviceName(); };
    env.now = [] { return platform::clock().wall(); };
    return env;
}

CloudConfigurationEnvironment CloudConfigurationEnvironment::live() {
    return live([]() -> std::optional<std::filesystem::path> {
        auto folder = platform::UserDefaults::standard().stringValue(folderKey);
        if (!folder || folder->empty()) return std::nullopt;
        return std::filesystem::path(*folder);
    });
}

} // namespace morvane
