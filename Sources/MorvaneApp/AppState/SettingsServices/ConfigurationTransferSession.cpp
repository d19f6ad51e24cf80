/*
 * Guards one backup transfer at a time with a token, keeps the last-sync record in the user
 * defaults, and reads and writes the chosen files. A transfer starts with begin, and moving to the
 * next step trades the token for a new one through advance, so a completion still holding an old
 * token is refused. A pending step leaves its cancel operation with the session, which runs it on
 * cancel or destruction. liveWithoutPanels binds the file functions, the record and the sync
 * manager into one set of callbacks.
 */
#include "MorvaneApp/AppState/SettingsServices/ConfigurationTransferSession.hpp"

#include "MorvaneCore/Exchange/FenroConfigBundle.hpp"
#include "MorvaneCore/Exchange/GestureCloudSyncManager.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/PosixError.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>
#include <cstring>

namespace morvane::app {

// ---- Session ------------------------------------------------------------------------------------

ConfigurationTransferSession::~ConfigurationTransferSession() {
    token_.reset();
    if (auto cancel = std::exchange(cancellation_, nullptr)) cancel();
}

std::optional<UUID> ConfigurationTransferSession::begin() {
    if (token_) return std::nullopt;
    token_ = UUID::random();
    return token_;
}

std::optional<UUID> ConfigurationTransferSession::advance(const UUID& token) {
    // An empty token_ equals no UUID, so an idle session refuses as well. If begin gave A and
    // advance(A) gave B, a second completion carrying A stops here.
    if (token_ != token) return std::nullopt;
    cancellation_ = nullptr;
    token_ = UUID::random();
    return token_;
}

void ConfigurationTransferSession::setCancellation(TransferCancel cancel, const UUID& token) {
    // A step may complete before it has returned its cancel operation, and its completion may
    // already have advanced the token. The operation then arrives with a stale token and must not
    // overwrite the one stored by the newer step.
    if (token_ == token) {
        cancellation_ = std::move(cancel);
        return;
    }
    if (cancel) cancel();
}

bool ConfigurationTransferSession::finish(const UUID& token) {
    if (token_ != token) return false;
    token_.reset();
    cancellation_ = nullptr;
    return true;
}

void ConfigurationTransferSession::cancel() {
    // The order matters if the cancel operation calls the step's completion at once: that
    // completion must already find its token out of date. The exchange empties the member before
    // the call, so a nested cancel cannot run the operation twice.
    token_.reset();
    if (auto cancel = std::exchange(cancellation_, nullptr)) cancel();
}

// ---- Last sync record ---------------------------------------------------------------------------

std::optional<CloudLastSyncRecord> CloudLastSyncRecord::decode(std::string_view bytes) {
    // With exceptions turned off, malformed text comes back as a discarded value instead of a
    // throw.
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto device = json.find("deviceName");
    const auto date = json.find("syncedAt");
    const auto state = json.find("uploadState");
    if (device == json.end() || date == json.end() || state == json.end()) return std::nullopt;
    if (!device->is_string() || !date->is_string() || !state->is_string()) return std::nullopt;
    // The stored form has whole seconds and the zone letter only.
    const auto dateText = date->get<std::string>();
    // YYYY-MM-DDTHH:MM:SSZ is 20 characters; a fraction such as .250 makes 24 and is refused
    // before parsing.
    if (dateText.size() != 20) return std::nullopt;
    const auto seconds = FenroConfigBundle::parseDate(dateText);
    const auto upload = cloudUploadStateFromString(state->get<std::string>());
    if (!seconds || !upload) return std::nullopt;
    return CloudLastSyncRecord{device->get<std::string>(), *seconds, *upload};
}

std::optional<std::string> CloudLastSyncRecord::encode() const {
    if (!std::isfinite(syncedAt)) return std::nullopt;
    nlohmann::json json{{"deviceName", deviceName},
                        {"syncedAt", FenroConfigBundle::formatDate(syncedAt)},
                        {"uploadState", std::string(toString(uploadState))}};
    try {
        return json.dump();
    } catch (const nlohmann::json::exception&) {
        // A device name that is not UTF-8.
        return std::nullopt;
    }
}

std::optional<CloudLastSyncRecord> CloudLastSyncRecord::load(const platform::UserDefaults& defaults) {
    const auto data = defaults.dataValue(defaultsKey);
    if (!data) return std::nullopt;
    return decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

void CloudLastSyncRecord::save(platform::UserDefaults& defaults) const {
    const auto bytes = encode();
    // A record that cannot be encoded leaves the previously stored one in place.
    if (!bytes) return;
    (void)defaults.setData(defaultsKey, std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

void CloudLastSyncRecord::clear(platform::UserDefaults& defaults) { (void)defaults.remove(defaultsKey); }

// ---- Files --------------------------------------------------------------------------------------

std::expected<std::string, TransferFileError> readBoundedTransferFile(const std::filesystem::path& path, std::size_t limit) {
    // Opened without waiting, so that a FIFO named like a backup is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(TransferFileError{platform::PosixError::fromErrno("open", path).description(), std::nullopt});
    // Closes the descriptor on every return below, errors included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    // Asks about the open descriptor rather than the path, so the file checked is the one read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        return std::unexpected(TransferFileError{platform::PosixError::fromErrno("fstat", path).description(), std::nullopt});
    }
    // Opening a directory read-only succeeds, so it is turned away here, as are FIFOs and devices.
    if (!S_ISREG(info.st_mode)) {
        const auto error = ConfigTransferError::invalidFormat();
        return std::unexpected(TransferFileError{error.description(), error});
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        // Asking for one byte past the limit tells a file of exactly the limit from a longer one.
        // With 8,000,000, after 122 full chunks (7,995,392 bytes) the next request is for 4,609: a
        // file at the limit gives 4,608 and then end of file. Since the loop leaves once the limit
        // is passed, want is at least 1 here, and a count of 0 means the end.
        const std::size_t want = std::min<std::size_t>(limit + 1 - bytes.size(), sizeof chunk);
        const ssize_t count = ::read(fd, chunk, want);
        if (count < 0) {
            // A signal interrupted the read before any data came; the same request is made again.
            if (errno == EINTR) continue;
            return std::unexpected(TransferFileError{platform::PosixError::fromErrno("read", path).description(), std::nullopt});
        }
        if (count == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(count));
        if (bytes.size() > limit) {
            const auto error = ConfigTransferError::payloadTooLarge();
            return std::unexpected(TransferFileError{error.description(), error});
        }
    }
}

std::expected<void, TransferFileError> writeTransferFile(const std::string& bytes, const std::filesystem::path& path) {
    if (auto written = platform::Files::replaceAtomically(path, bytes); !written) {
        return std::unexpected(TransferFileError{written.error().description(), std::nullopt});
    }
    return {};
}

// ---- Live IO ------------------------------------------------------------------------------------

ConfigurationTransferIO ConfigurationTransferIO::liveWithoutPanels(const GestureCloudSyncManager* manager) {
    const GestureCloudSyncManager* sync = manager ? manager : &GestureCloudSyncManager::shared();
    // chooseImport, chooseExport, confirm, openSystemSettings and chooseSyncFolder stay empty
    // here, and calling an empty std::function throws, so they have to be set before use.
    ConfigurationTransferIO io;
    io.read = [](const std::filesystem::path& path) { return readBoundedTransferFile(path); };
    io.write = [](const std::string& bytes, const std::filesystem::path& path) { return writeTransferFile(bytes, path); };
    io.push = [sync](const AppConfig& config) { return sync->push(config); };
    io.pull = [sync] { return sync->pull(); };
    io.pushAsync = [sync](const AppConfig& config, std::function<void(CloudSyncResult<CloudSyncReceipt>)> completion) -> TransferCancel {
        auto task = sync->pushAsync(config, std::move(completion));
        // Holds its own copy of the task handle, so it can be called long after pushAsync
        // returned; with no task it does nothing.
        return [task] {
            if (task) task->cancel();
        };
    };
    io.pullAsync = [sync](std::function<void(CloudSyncResult<std::optional<CloudSyncPullResult>>)> completion) -> TransferCancel {
        auto task = sync->pullAsync(std::move(completion));
        return [task] {
            if (task) task->cancel();
        };
    };
    io.loadLastSyncRecord = [] { return CloudLastSyncRecord::load(platform::UserDefaults::standard()); };
    io.saveLastSyncRecord = [](const CloudLastSyncRecord& record) { record.save(platform::UserDefaults::standard()); };
    io.now = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    return io;
}

} // namespace morvane::app
