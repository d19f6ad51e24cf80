#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/SHA256.hpp"
#include "Platform/Host/URLParser.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <thread>
#include <unistd.h>

namespace morvane::app {
namespace {

std::string lastPathComponent(const std::string& url) {
    const auto parts = platform::URLParser::parse(url);
    std::string path = parts ? parts->path : url;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::pair<std::filesystem::path, std::filesystem::path> AppUpdateInstaller::partialDownloadPaths(
    const AppUpdateDownloadRequest& request, const std::filesystem::path& destination, const std::optional<std::filesystem::path>& cacheDirectory) {
    if (!cacheDirectory) {
        return {std::filesystem::path(destination.string() + ".part"), std::filesystem::path(destination.string() + ".meta.json")};
    }
    const std::string name = request.candidateURLs.empty() ? destination.filename().string() : lastPathComponent(request.candidateURLs.front());
    const std::string key = request.version.value_or("") + "|" + request.expectedSHA256.value_or("") + "|" + name;
    const std::string hex = platform::SHA256::hexOf(key, 12);
    return {*cacheDirectory / ("FenroUpdate-" + hex + ".tar.gz.part"), *cacheDirectory / ("FenroUpdate-" + hex + ".tar.gz.meta.json")};
}

std::filesystem::path AppUpdateInstaller::partialDownloadLockPath(const std::filesystem::path& partFile) {
    std::string name = partFile.string();
    if (name.ends_with(".part")) name.resize(name.size() - 5);
    return name + ".lock";
}

namespace {

using Cause = AppUpdateInstallError::Cause;

AppUpdateInstallFailure lockFailure(const std::filesystem::path& lock, Cause cause, const std::string& why) {
    FenroLog::error("Update", fmt::format("Could not use the download's lock {}: {}", lock.string(), why));
    return AppUpdateInstallFailure(AppUpdateInstallError::because(AppUpdateInstallError::Kind::installFailed, cause, lock.string()));
}

// A plain lock file: a regular file of this user with no other name.
bool isPlainOwnFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1; }

// Whether what stands at the lock's name may be removed: the folder is this user's and nobody
// else can enter it, so nothing in it is another user's to keep, and no name in it can be
// swapped for a link by someone else.
bool isPrivateOwnFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

// Removes whatever stands at `name` without following a link: a folder with what it holds, any
// other kind of file by its name. False (with errno) when it stays.
bool removeEntry(const std::filesystem::path& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        std::error_code error;
        std::filesystem::remove_all(name, error); // removes links inside, never what they name
        if (error) errno = error.value();
        return !error;
    }
    return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

std::string describeEntry(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_uid != ::geteuid()) return "another user's file";
    return "a file with another name";
}

// The lock file at `lock`, opened; what stands there and is not a plain file of this user is
// replaced (a few times, should another program of this install replace it at the same moment).
platform::FileDescriptor openLockFile(const std::filesystem::path& lock) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        struct stat info {};
        if (::lstat(lock.c_str(), &info) == 0 && !isPlainOwnFile(info)) {
            if (!isPrivateOwnFolder(lock.parent_path())) throw lockFailure(lock, Cause::unusableLock, describeEntry(info) + " in a folder that is not private");
            FenroLog::warning("Update", fmt::format("The download's lock {} was {}; replacing it", lock.string(), describeEntry(info)));
            if (!removeEntry(lock)) throw lockFailure(lock, Cause::unusableLock, std::string("could not remove it: ") + std::strerror(errno));
        }
        int raw;
        do {
            raw = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        } while (raw < 0 && errno == EINTR);
        if (raw < 0) {
            const int code = errno;
            // A link or a folder put there since the look: looked at again.
            if (code == ELOOP || code == EISDIR || code == ENXIO) continue;
            // A lock file of this user that this user may not open (its mode taken away).
            if (code == EACCES && ::lstat(lock.c_str(), &info) == 0 && isPrivateOwnFolder(lock.parent_path())) {
                FenroLog::warning("Update", "The download's lock " + lock.string() + " could not be opened; replacing it");
                if (removeEntry(lock)) continue;
            }
            errno = code;
            if (errno == ENOSPC || errno == EDQUOT) throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(errno, lock.parent_path()));
            throw lockFailure(lock, Cause::unusableLock, std::strerror(errno));
        }
        platform::FileDescriptor opened(raw);
        if (::fstat(opened.get(), &info) == 0 && isPlainOwnFile(info)) return opened;
    }
    throw lockFailure(lock, Cause::unusableLock, "it kept being replaced");
}

// Whether the open lock is still the file at its name: a program that purged the files removed
// the name while holding the lock, and a waiter that then got the old file holds nothing.
bool isStillNamed(const platform::FileDescriptor& lock, const std::filesystem::path& name) {
    struct stat opened {}, named {};
    return ::fstat(lock.get(), &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// What the holder's partial file looks like now: changes while the holder fetches.
std::tuple<bool, off_t, std::int64_t> partialFileMark(const std::filesystem::path& part) {
    struct stat info {};
    if (::lstat(part.c_str(), &info) != 0) return {false, 0, 0};
    return {true, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace

platform::FileDescriptor AppUpdateInstaller::lockPartialDownload(const std::filesystem::path& partFile, const PartialDownloadWait& wait,
                                                                 const AppUpdateCancelFlag& cancel) {
    using Clock = std::chrono::steady_clock;
    const auto name = partialDownloadLockPath(partFile);
    bool said = false;
    auto mark = partialFileMark(partFile);
    auto lastChange = Clock::now();
    for (;;) {
        platform::FileDescriptor lock = openLockFile(name);
        while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                const int code = errno;
                throw lockFailure(name, Cause::unusableLock, std::strerror(code));
            }
            if (!wait.wait) return {};
            if (!said) {
                FenroLog::info("Update", "Another Fenro of this install is downloading the same update; waiting for it");
                if (wait.onWaiting) wait.onWaiting();
                said = true;
            }
            if (cancel && cancel->load()) throw AppUpdateCancelled();
            const auto now = Clock::now();
            if (const auto seen = partialFileMark(partFile); seen != mark) {
                mark = seen;
                lastChange = now;
            } else if (std::chrono::duration<double>(now - lastChange).count() >= wait.quietLimitSeconds) {
                throw lockFailure(name, Cause::anotherDownloadStalled,
                                  fmt::format("its holder's partial download did not change for {} s", wait.quietLimitSeconds));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (isStillNamed(lock, name)) return lock;
    }
}

void AppUpdateInstaller::removePartialDownloadFiles(const std::filesystem::path& partFile, const std::filesystem::path& metaFile) {
    std::error_code ignored;
    std::filesystem::remove(partFile, ignored);
    std::filesystem::remove(metaFile, ignored);
}

std::optional<PartialDownloadMetadata> PartialDownloadMetadata::decode(std::string_view text) {
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    PartialDownloadMetadata metadata;
    const auto total = object.find("totalBytes");
    const auto source = object.find("sourceURL");
    if (total == object.end() || !total->is_number_integer() || source == object.end() || !source->is_string()) return std::nullopt;
    metadata.totalBytes = total->get<std::int64_t>();
    metadata.sourceURL = source->get<std::string>();
    for (auto [key, field] : {std::pair{"version", &metadata.version}, std::pair{"expectedSHA256", &metadata.expectedSHA256},
                              std::pair{"etag", &metadata.etag}, std::pair{"lastModified", &metadata.lastModified}}) {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null()) continue;
        if (!found->is_string()) return std::nullopt;
        *field = found->get<std::string>();
    }
    return metadata;
}

std::string PartialDownloadMetadata::encode() const {
    nlohmann::json object = {{"totalBytes", totalBytes}, {"sourceURL", sourceURL}};
    if (version) object["version"] = *version;
    if (expectedSHA256) object["expectedSHA256"] = *expectedSHA256;
    if (etag) object["etag"] = *etag;
    if (lastModified) object["lastModified"] = *lastModified;
    return object.dump();
}

std::optional<PartialDownloadMetadata> PartialDownloadMetadata::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return decode(text.str());
}

} // namespace morvane::app
