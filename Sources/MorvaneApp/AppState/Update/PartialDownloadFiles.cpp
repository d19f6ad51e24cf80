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

platform::FileDescriptor AppUpdateInstaller::lockPartialDownload(const std::filesystem::path& partFile, bool wait, const AppUpdateCancelFlag& cancel) {
    std::string name = partFile.string();
    if (name.ends_with(".part")) name.resize(name.size() - 5);
    name += ".lock";
    int raw;
    do {
        raw = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) {
        const int code = errno;
        FenroLog::error("Update", fmt::format("Could not make the download's lock {}: {}", name, std::strerror(code)));
        throw AppUpdateInstallFailure(AppUpdateInstallError::ofFileError(code, partFile.parent_path()));
    }
    platform::FileDescriptor lock(raw);
    bool said = false;
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            FenroLog::error("Update", fmt::format("Could not lock the download {}: {}", name, std::strerror(errno)));
            throw AppUpdateInstallFailure(AppUpdateInstallError::Kind::installFailed);
        }
        if (!wait) return {};
        if (!said) {
            FenroLog::info("Update", "Another Fenro of this install is downloading the same update; waiting for it");
            said = true;
        }
        if (cancel && cancel->load()) throw AppUpdateCancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lock;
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
