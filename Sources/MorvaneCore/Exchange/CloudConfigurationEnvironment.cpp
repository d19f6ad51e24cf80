#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"

#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/FileDescriptor.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace morvane {

namespace {

namespace fs = std::filesystem;
namespace Files = platform::Files;
using ReadOutcome = CloudConfigurationEnvironment::ReadOutcome;
using Env = CloudConfigurationEnvironment;

constexpr const char* category = "CloudSync";

bool isPermissionCode(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// The error of a file operation inside the product folder.
CloudSyncError coordinationError(int code) { return isPermissionCode(code) ? CloudSyncError::permissionDenied : CloudSyncError::unavailable; }

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::int64_t milliseconds(double seconds) { return static_cast<std::int64_t>(std::trunc(seconds * 1000)); }

struct Locations {
    fs::path product;
    fs::path backups;
    fs::path syncFile;
    fs::path lockFile;
};

Locations locationsIn(const fs::path& folder) {
    const fs::path product = folder / Env::productFolderName;
    return {product, product / Env::backupsFolderName, product / Env::syncFileName, product / Env::lockFileName};
}

// The chosen folder must exist, be a folder, and be readable and writable.
CloudSyncResult<Locations> preflight(const std::function<std::optional<fs::path>()>& folder) {
    const auto chosen = folder ? folder() : std::nullopt;
    if (!chosen || chosen->empty()) return std::unexpected(CloudSyncError::notSignedIn);
    const auto status = Files::lstat(*chosen);
    if (!status) {
        if (isPermissionCode(status.error().code)) return std::unexpected(CloudSyncError::permissionDenied);
        if (status.error().code == ENOENT || status.error().code == ENOTDIR) return std::unexpected(CloudSyncError::iCloudDriveDisabled);
        return std::unexpected(CloudSyncError::unavailable);
    }
    std::error_code error;
    if (!fs::is_directory(*chosen, error)) return std::unexpected(CloudSyncError::iCloudDriveDisabled);
    if (::access(chosen->c_str(), R_OK | W_OK | X_OK) != 0) {
        return std::unexpected(isPermissionCode(errno) ? CloudSyncError::permissionDenied : CloudSyncError::unavailable);
    }
    return locationsIn(*chosen);
}

// The lock file, held while the descriptor lives; other machines' writers are processes here.
class FolderLock {
public:
    static CloudSyncResult<FolderLock> acquire(const fs::path& path, bool exclusive) {
        const int raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (raw < 0) return std::unexpected(coordinationError(errno));
        platform::FileDescriptor fd(raw);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Env::lockTimeoutSeconds);
        while (::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(coordinationError(errno));
            if (std::chrono::steady_clock::now() >= deadline) {
                FenroLog::warning(category, "Sync folder lock is held elsewhere: " + path.string());
                return std::unexpected(CloudSyncError::unavailable);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return FolderLock(std::move(fd));
    }

private:
    explicit FolderLock(platform::FileDescriptor fd) : fd_(std::move(fd)) {}
    platform::FileDescriptor fd_;
};

CloudSyncResult<void> createFolder(const fs::path& folder) {
    if (auto made = Files::createDirectories(folder, 0755); !made) {
        FenroLog::warning(category, "Failed creating Fenro directory in the sync folder: " + made.error().description());
        return std::unexpected(coordinationError(made.error().code));
    }
    return {};
}

// Temporary files of writers that died before their rename: only ever removed under the writer's lock.
void removeStaleTemporaries(const Locations& at) {
    const auto entries = Files::list(at.product);
    if (!entries) return;
    const std::string prefix = "." + std::string(Env::syncFileName) + ".tmp-";
    for (const auto& entry : *entries) {
        if (entry.name.starts_with(prefix)) (void)Files::remove(at.product / entry.name);
    }
}

void backupSyncFile(const Locations& at, double timestamp) {
    if (!Files::createDirectories(at.backups, 0755)) return;
    const std::string stamp = std::to_string(milliseconds(timestamp));
    fs::path target = at.backups / (std::string(Env::preWriteBackupPrefix) + stamp + ".fenroconfig");
    if (Files::exists(target)) {
        target = at.backups / (std::string(Env::preWriteBackupPrefix) + stamp + "_" + UUID::random().uuidString().substr(0, 6) + ".fenroconfig");
    }
    auto bytes = Files::read(at.syncFile, ConfigurationTransfer::maxPayloadBytes + 1);
    if (bytes) (void)Files::replaceAtomically(target, *bytes);
    Env::pruneBackups(at.backups, Env::preWriteBackupPrefix, Env::preWriteBackupsKept);
}

std::vector<CloudConflictVersion> conflictVersions(const Locations& at) {
    std::vector<CloudConflictVersion> versions;
    const auto entries = Files::list(at.product);
    if (!entries) return versions;
    for (const auto& entry : *entries) {
        if (entry.status.type != platform::FileType::regular || !Env::isConflictCopyName(entry.name)) continue;
        const fs::path path = at.product / entry.name;
        CloudConflictVersion version;
        version.id = "conflict-" + std::to_string(versions.size());
        version.modificationDate = entry.status.modificationDate;
        version.readData = [path]() -> CloudSyncResult<std::string> {
            auto bytes = Files::read(path, ConfigurationTransfer::maxPayloadBytes + 1);
            if (!bytes) return std::unexpected(coordinationError(bytes.error().code));
            return std::move(*bytes);
        };
        version.markResolved = [path]() -> CloudSyncResult<void> {
            if (auto removed = Files::remove(path); !removed && removed.error().code != ENOENT) {
                return std::unexpected(coordinationError(removed.error().code));
            }
            return {};
        };
        versions.push_back(std::move(version));
    }
    return versions;
}

CloudSyncResult<void> writeSyncFile(const Locations& at, const std::string& data) {
    if (auto written = Files::replaceAtomically(at.syncFile, data); !written) {
        FenroLog::warning(category, "Sync folder coordinated write failed: " + written.error().description());
        return std::unexpected(coordinationError(written.error().code));
    }
    return {};
}

} // namespace

bool CloudConfigurationEnvironment::isConflictCopyName(std::string_view fileName) {
    const std::string name = lowercased(std::string(fileName));
    const std::string stem = "fenro_config_sync";
    if (!name.starts_with(stem) || name == syncFileName || name.starts_with(preWriteBackupPrefix)) return false;
    return name.find("conflict") != std::string::npos && name.ends_with(".fenroconfig");
}

void CloudConfigurationEnvironment::pruneBackups(const std::filesystem::path& folder, std::string_view prefix, std::size_t kept) {
    const auto entries = Files::list(folder);
    if (!entries) return;
    struct Copy {
        std::int64_t stamp;
        std::string name;
    };
    std::vector<Copy> copies;
    for (const auto& entry : *entries) {
        if (!entry.name.starts_with(prefix)) continue;
        const std::string rest = entry.name.substr(prefix.size());
        const std::string digits = rest.substr(0, rest.find_first_not_of("0123456789"));
        copies.push_back({digits.empty() || digits.size() > 18 ? 0 : std::stoll(digits), entry.name});
    }
    if (copies.size() <= kept) return;
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.stamp != b.stamp ? a.stamp > b.stamp : a.name > b.name; });
    for (std::size_t i = kept; i < copies.size(); ++i) (void)Files::remove(folder / copies[i].name);
}

CloudSyncResult<ReadOutcome> CloudConfigurationEnvironment::resolveConflicts(
    const std::string& currentData, std::optional<double> currentModificationDate, const std::vector<CloudConflictVersion>& versions,
    const std::filesystem::path& backupsFolder, double now, const std::function<CloudSyncResult<void>(const std::string&)>& promote) {
    struct Candidate {
        bool isCurrent;
        std::string id;
        std::string data;
        double timestamp;
        bool isValidPayload;
    };
    constexpr double distantPast = -62'135'596'800.0;
    const auto describe = [&](bool isCurrent, std::string id, std::string data, std::optional<double> fileDate) {
        const auto decoded = decodeCloudPayload(data);
        double timestamp = fileDate.value_or(distantPast);
        if (decoded && decoded->second) timestamp = decoded->second->syncedAt;
        return Candidate{isCurrent, std::move(id), std::move(data), timestamp, decoded.has_value()};
    };
    std::vector<Candidate> candidates{describe(true, "current", currentData, currentModificationDate)};
    for (const auto& version : versions) {
        auto bytes = version.readData ? version.readData() : CloudSyncResult<std::string>(std::unexpected(CloudSyncError::unavailable));
        if (!bytes || bytes->empty()) continue;
        candidates.push_back(describe(false, version.id, std::move(*bytes), version.modificationDate));
    }
    std::vector<const Candidate*> pool;
    for (const auto& candidate : candidates) {
        if (candidate.isValidPayload) pool.push_back(&candidate);
    }
    if (pool.empty()) {
        for (const auto& candidate : candidates) pool.push_back(&candidate);
    }
    const Candidate* winner = pool.front();
    for (std::size_t i = 1; i < pool.size(); ++i) {
        const Candidate* c = pool[i];
        if (c->timestamp == winner->timestamp) {
            if (c->isCurrent && !winner->isCurrent) winner = c;
        } else if (winner->timestamp < c->timestamp) {
            winner = c;
        }
    }

    ReadOutcome outcome;
    (void)Files::createDirectories(backupsFolder, 0755);
    const std::string ms = std::to_string(milliseconds(now));
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const auto& candidate = candidates[index];
        if (candidate.id == winner->id || candidate.data.empty()) continue;
        std::string safeId = candidate.id;
        std::replace(safeId.begin(), safeId.end(), '/', '_');
        const fs::path target = backupsFolder / (std::string(conflictBackupPrefix) + ms + "_" + std::to_string(index) + "_" + safeId + ".fenroconfig");
        if (auto written = Files::replaceAtomically(target, candidate.data); !written) {
            FenroLog::warning(category, "Failed saving conflict backup (" + candidate.id + "): " + written.error().description());
            continue;
        }
        outcome.backupURLs.push_back(target);
    }
    if (!winner->isCurrent) {
        if (auto promoted = promote(winner->data); !promoted) {
            FenroLog::warning(category, "Failed promoting winning conflict version: " + promoted.error().description());
            return std::unexpected(promoted.error());
        }
    }
    for (const auto& version : versions) {
        if (!version.markResolved) continue;
        if (auto resolved = version.markResolved(); !resolved) {
            FenroLog::warning(category, "Failed marking conflict version resolved (" + version.id + "): " + resolved.error().description());
        }
    }
    // Conflict backups are bounded: the newest few stay, as the configuration store keeps its own.
    pruneBackups(backupsFolder, conflictBackupPrefix, conflictBackupsKept);
    std::erase_if(outcome.backupURLs, [](const fs::path& path) { return !Files::exists(path); });
    FenroLog::info(category, fmt::format("Resolved {} sync folder conflict version(s); winner={}, backups={}", versions.size(), winner->id,
                                         outcome.backupURLs.size()));
    outcome.data = winner->data.empty() ? std::nullopt : std::optional<std::string>(winner->data);
    outcome.resolvedConflictCount = static_cast<int>(versions.size());
    return outcome;
}

CloudConfigurationEnvironment CloudConfigurationEnvironment::live(std::function<std::optional<std::filesystem::path>()> syncFolder) {
    CloudConfigurationEnvironment env;
    env.preflightContainer = [syncFolder]() -> CloudSyncResult<void> {
        auto at = preflight(syncFolder);
        if (!at) return std::unexpected(at.error());
        return {};
    };
    env.writeCoordinated = [syncFolder](const std::string& data) -> CloudSyncResult<CloudItemUploadInspection> {
        auto at = preflight(syncFolder);
        if (!at) return std::unexpected(at.error());
        if (auto made = createFolder(at->product); !made) return std::unexpected(made.error());
        auto lock = FolderLock::acquire(at->lockFile, true);
        if (!lock) return std::unexpected(lock.error());
        removeStaleTemporaries(*at);
        if (Files::exists(at->syncFile)) backupSyncFile(*at, platform::clock().wall());
        if (auto written = writeSyncFile(*at, data); !written) return std::unexpected(written.error());
        if (!Files::exists(at->syncFile)) return std::unexpected(CloudSyncError::unavailable);
        // The file is in the synced folder; whether the syncing program has sent it on is not
        // something this machine can tell.
        return CloudItemUploadInspection{true, false, false, std::nullopt};
    };
    env.inspectDownloadState = [syncFolder]() -> CloudSyncResult<CloudItemDownloadState> {
        auto at = preflight(syncFolder);
        if (!at) return std::unexpected(at.error());
        return Files::exists(at->syncFile) ? CloudItemDownloadState::downloaded() : CloudItemDownloadState::notPresent();
    };
    // A synced folder holds whole files: there is nothing to ask for.
    env.triggerDownload = []() -> CloudSyncResult<void> { return {}; };
    env.readCoordinatedWithConflicts = [syncFolder]() -> CloudSyncResult<ReadOutcome> {
        auto at = preflight(syncFolder);
        if (!at) return std::unexpected(at.error());
        // The key-value store of the other system has no counterpart here: without a file there is no data.
        if (!Files::exists(at->syncFile)) return ReadOutcome{};
        // Exclusive: settling conflicts may replace the file.
        auto lock = FolderLock::acquire(at->lockFile, true);
        if (!lock) return std::unexpected(lock.error());
        auto bytes = Files::read(at->syncFile, ConfigurationTransfer::maxPayloadBytes + 1);
        if (!bytes) {
            FenroLog::warning(category, "Sync folder coordinated read failed: " + bytes.error().description());
            return std::unexpected(coordinationError(bytes.error().code));
        }
        const auto status = Files::lstat(at->syncFile);
        const std::optional<double> modified = status ? std::optional<double>(status->modificationDate) : std::nullopt;
        const auto versions = conflictVersions(*at);
        if (!versions.empty()) {
            return resolveConflicts(*bytes, modified, versions, at->backups, platform::clock().wall(),
                                    [&](const std::string& winner) { return writeSyncFile(*at, winner); });
        }
        if (bytes->empty()) return ReadOutcome{};
        return ReadOutcome{std::move(*bytes), 0, {}};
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
